/*
 * Builds a modal sheet that asks one question and turns the way it closed into an answer. `ask`
 * creates the sheet, waits for it to close and reads the result; `show` narrows that to a plain
 * yes or no. The two buttons send their answer through `ModalEntry::closeFrom` and the waiting
 * coroutine receives it as a QVariant, so closing without a value stays distinct from a refusal.
 */
#include "app/ui/elements/confirmation_bottom_sheet.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/platform_spacing.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/color_tamsel.h"

namespace meridale {

ConfirmationBottomSheet::ConfirmationBottomSheet(Options options, QWidget* context)
    : m_options(std::move(options)) {
  // Read from `m_options`, since `options` has already been moved from when the body runs.
  const QString cancel = m_options.cancelLabel;
  build(ThemeProvider::themeOf(context),
        cancel.isEmpty() ? AppLocalizations::of(context).commonCancelAction() : cancel);
}

QCoro::Task<bool> ConfirmationBottomSheet::show(QWidget* context, Options options) {
  const std::optional<bool> answer = co_await ask(context, std::move(options));
  co_return answer.value_or(false);
}

QCoro::Task<std::optional<bool>> ConfirmationBottomSheet::ask(QWidget* context, Options options) {
  // `context` lends only its theme and language here; the sheet starts without a parent.
  auto* sheet = new ConfirmationBottomSheet(std::move(options), context);
  const QVariant result = co_await showStupidBottomSheet([sheet] { return sheet; }, context);
  // An invalid QVariant means neither button answered. Cancel sends `false`, which is a valid
  // QVariant and so comes back as false, not as none.
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toBool();
}

void ConfirmationBottomSheet::build(const AppTheme& theme, const QString& cancelLabel) {
  const QColor onSurface = theme.colors.onSurface;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  // With the layout's own spacing at 0, the gaps between items are the ones added by hand: 8, 48
  // and 12.
  column->setSpacing(0);

  auto addLabel = [&](const QString& name, const QString& text, AppTheme::TextStyle style,
                      const QColor& color) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(style.font(theme.fontFamily));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    column->addWidget(label);
  };
  AppTheme::TextStyle titleStyle = theme.titleLarge;
  // Changes a copy, so the theme's own `titleLarge` keeps its weight.
  titleStyle.weight = 600;
  addLabel("title", m_options.title, titleStyle, onSurface);
  column->addSpacing(8);
  addLabel("message", m_options.message, theme.bodyMedium, withOpacity(onSurface, 0.7));
  column->addSpacing(48);

  // Both actions return at once, so neither button ever shows its loading look.
  PrimaryButton::Options confirm;
  confirm.label = m_options.confirmLabel;
  confirm.fillWidth = true;
  if (m_options.destructive) {
    confirm.gradientColors = {ColorTamsel::shade(theme.colors.onError, 300), theme.colors.onError};
    confirm.foregroundColor = onSurface;
  }
  confirm.hapticFeedback = true;
  // Capturing `this` holds because the button becomes a child of the sheet and does not outlive
  // it.
  confirm.onPressed = [this] { ModalEntry::closeFrom(this, true); };
  auto* confirmButton = new PrimaryButton(std::move(confirm));
  confirmButton->setObjectName("confirm");
  column->addWidget(confirmButton);
  column->addSpacing(12);

  SecondaryButton::Options cancel;
  cancel.label = cancelLabel;
  cancel.fillWidth = true;
  cancel.blur = false;
  cancel.hapticFeedback = true;
  cancel.onPressed = [this] { ModalEntry::closeFrom(this, false); };
  auto* cancelButton = new SecondaryButton(std::move(cancel));
  cancelButton->setObjectName("cancel");
  column->addWidget(cancelButton);
  PlatformSpacing::add(column, {.mobile = 16, .desktop = 24});
}

}  // namespace meridale
