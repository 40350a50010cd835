/*
 * Builds the confirmation sheet and turns its closing into an optional<bool>. show() creates the
 * widget, hands it to the bottom sheet and suspends; a button press passes true or false to
 * ModalEntry::closeFrom, which ends the wait with that value. The constructor reads theme and
 * texts from the context it is given, not from itself, as it has no parent yet.
 */
#include "app/ui/auth/delete_account_confirmation_sheet.h"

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

namespace {

QLabel* sheetLabel(const QString& name, const QString& text, const AppTheme& theme,
                   AppTheme::TextStyle style, const QColor& color) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setFont(style.font(theme.fontFamily));
  // A label paints its text with WindowText by default, so only that role is replaced and the rest
  // of the palette stays.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

DeleteAccountConfirmationSheet::DeleteAccountConfirmationSheet(QWidget* context) {
  setObjectName("deleteAccountConfirmationSheet");
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  const ColorScheme& colors = theme.colors;
  auto* column = new QVBoxLayout(this);
  // No bottom margin here: the platform spacing added last supplies it.
  column->setContentsMargins(20, 20, 20, 0);
  column->setSpacing(0);
  // A copy, so the heavier weight stays out of the shared theme.
  AppTheme::TextStyle title = theme.titleLarge;
  title.weight = 600;
  column->addWidget(
      sheetLabel("title", texts.authDeleteAccountTitle(), theme, title, colors.onSurface));
  column->addSpacing(8);
  column->addWidget(sheetLabel("question", texts.authDeleteAccountQuestion(), theme,
                               theme.bodyMedium, withOpacity(colors.onSurface, 0.7)));
  column->addSpacing(12);
  column->addWidget(sheetLabel("warning", texts.authDeleteAccountWarning(), theme, theme.bodyMedium,
                               colors.error));
  column->addSpacing(32);

  PrimaryButton::Options confirm;
  confirm.label = texts.authDeleteAccountConfirm();
  confirm.fillWidth = true;
  confirm.gradientColors = {ColorTamsel::shade(colors.onError, 350), colors.onError};
  confirm.foregroundColor = colors.onSurface;
  // The button becomes a child of this sheet through the layout, so it does not outlive the sheet
  // it captures.
  confirm.onPressed = [this] { ModalEntry::closeFrom(this, true); };
  auto* confirmButton = new PrimaryButton(std::move(confirm));
  confirmButton->setObjectName("confirm");
  column->addWidget(confirmButton);
  column->addSpacing(12);
  SecondaryButton::Options cancel;
  cancel.label = texts.commonCancelAction();
  cancel.fillWidth = true;
  cancel.onPressed = [this] { ModalEntry::closeFrom(this, false); };
  auto* cancelButton = new SecondaryButton(std::move(cancel));
  cancelButton->setObjectName("cancel");
  column->addWidget(cancelButton);
  PlatformSpacing::add(column, {.mobile = 24, .macos = 24, .desktop = 24});
}

QCoro::Task<std::optional<bool>> DeleteAccountConfirmationSheet::show(QWidget* context) {
  auto* sheet = new DeleteAccountConfirmationSheet(context);
  QCoro::Task<QVariant> showing = showStupidBottomSheet([sheet] { return sheet; }, context);
  const QVariant result = co_await std::move(showing);
  // Must come before toBool(): an invalid QVariant converts to false, which would make a dismissal
  // look like Cancel.
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toBool();
}

}  // namespace meridale
