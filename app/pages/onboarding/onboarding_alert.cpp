/*
 * Builds an alert panel with one dismiss button, shows it as a modal over the whole window of the
 * given widget and suspends the caller until that dialog has closed.
 */
#include "app/pages/onboarding/onboarding_alert.h"

#include <QWidget>

#include "app/l10n/app_localizations.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/update/alert_panel.h"

namespace meridale {

QCoro::Task<> showOnboardingAlert(QPointer<QWidget> context, QString title, QString message) {
  if (!context) co_return;
  QWidget* root = context->window();
  // The button's action is made before the panel it closes, so both share this pointer, filled in
  // once the panel exists.
  auto content = std::make_shared<QPointer<QWidget>>();
  std::vector<AlertPanel::Action> actions;
  actions.push_back({AppLocalizations::of(context).commonDismissAction(), [content] {
                       if (*content) ModalEntry::closeFrom(*content, {});
                     }});
  auto* alert = new AlertPanel(title, message, std::move(actions), root);
  *content = alert;
  // The alert paints its own rounded surface.
  ModalEntry::Options options;
  options.panel.radii = {AlertPanel::kRadius, AlertPanel::kRadius, AlertPanel::kRadius,
                         AlertPanel::kRadius};
  QCoro::Task<QVariant> dialog = ModalDialog::show(root, alert, options);
  co_await std::move(dialog);
}

}  // namespace meridale
