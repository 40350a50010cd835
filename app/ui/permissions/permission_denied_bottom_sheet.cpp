/*
 * Builds the content of a sheet that explains a refused permission, from texts, an icon and an
 * action that the caller supplies. The constructor lays out header, message and action button;
 * show() hands a builder for it to the shared bottom sheet and waits until that closes. Both
 * buttons end the sheet through ModalEntry::closeFrom with an empty result, so the caller learns
 * that it closed but not how.
 */
#include "app/ui/permissions/permission_denied_bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr QMargins kPermissionPadding(20, 20, 20, 20);
constexpr int kPermissionIconSize = 24;
constexpr int kIconGap = 8;
constexpr int kCloseSize = 40;
constexpr int kMessageSize = 16;
constexpr int kButtonGap = 20;

}  // namespace

PermissionDeniedBottomSheet::PermissionDeniedBottomSheet(QWidget* context, Options options) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  const AppLocalizations& texts = AppLocalizations::of(context);
  // A press on the sheet's own surface takes the focus; see mousePressEvent.
  setFocusPolicy(Qt::ClickFocus);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPermissionPadding);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  header->addWidget(new KitIcon(options.icon, kPermissionIconSize, options.iconColor));
  header->addSpacing(kIconGap);
  auto* title = new QLabel(texts.servicesUiPermissionRequired());
  title->setObjectName("PermissionTitle");
  title->setFont(theme.titleMedium.font(theme.fontFamily));
  QPalette titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText, theme.titleMedium.color);
  title->setPalette(titlePalette);
  // The stretch gives the title all spare width, which pushes the close button to the far edge.
  header->addWidget(title, 1);
  SecondaryButton::Options close;
  close.icon = QStringLiteral("close");
  close.iconOnlySize = QSize(kCloseSize, kCloseSize);
  close.onPressed = [this] { ModalEntry::closeFrom(this, {}); };
  auto* closeButton = new SecondaryButton(std::move(close));
  closeButton->setObjectName("PermissionClose");
  header->addWidget(closeButton);
  column->addLayout(header);

  auto* message = new QLabel(options.message);
  message->setObjectName("PermissionMessage");
  message->setWordWrap(true);
  QFont messageFont(theme.fontFamily);
  messageFont.setPixelSize(kMessageSize);
  message->setFont(messageFont);
  QPalette messagePalette = message->palette();
  // The message takes the theme's text colour at 70 % opacity, so it is weaker than the title in
  // light and dark themes alike.
  QColor muted = theme.colors.onSurface;
  muted.setAlphaF(0.7f);
  messagePalette.setColor(QPalette::WindowText, muted);
  message->setPalette(messagePalette);
  column->addWidget(message);

  column->addSpacing(kButtonGap);
  PrimaryButton::Options action;
  action.label = options.actionLabel;
  action.fillWidth = true;
  // The action is moved into the button's handler, so it lives as long as the button does.
  action.onPressed = [this, run = std::move(options.action)] {
    // The action runs while the sheet is still open and may cause it to be deleted. The guarded
    // pointer is a local, so it can still be tested after the handler's own captures are gone.
    QPointer<PermissionDeniedBottomSheet> self(this);
    if (run) run();
    if (self) ModalEntry::closeFrom(self, {});
  };
  auto* actionButton = new PrimaryButton(std::move(action));
  actionButton->setObjectName("PermissionAction");
  column->addWidget(actionButton);
}

void PermissionDeniedBottomSheet::mousePressEvent(QMouseEvent* event) {
  // Anywhere but the buttons: the keyboard focus leaves whatever had it.
  setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

QCoro::Task<> PermissionDeniedBottomSheet::show(QWidget* context, Options options) {
  // The builder may refer to the parameters because they live in this coroutine's frame until the
  // sheet closes. It moves the options out, so it can build only one sheet.
  co_await showStupidBottomSheet(
      [&] { return new PermissionDeniedBottomSheet(context, std::move(options)); }, context);
}

}  // namespace meridale
