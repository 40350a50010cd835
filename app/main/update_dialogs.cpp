#include "app/main/update_dialogs.h"

#include "app/l10n/app_localizations.h"
#include "app/pages/settings/changelog/whats_new_bottom_sheet.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/update/alert_panel.h"
#include "packages/core/changelog.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

// A dialog whose actions close it first; the task ends once it is closed.
QCoro::Task<> showAlert(QWidget* root, const QString& title, const QString& text,
                        std::vector<AlertPanel::Action> actions) {
  std::vector<AlertPanel::Action> closing;
  QPointer<QWidget> content;
  for (AlertPanel::Action& action : actions) {
    closing.push_back({action.label, [&content, run = std::move(action.onPressed)] {
                         if (content) ModalEntry::closeFrom(content, {});
                         if (run) run();
                       }});
  }
  auto* alert = new AlertPanel(title, text, std::move(closing), root);
  content = alert;
  // The alert paints its own rounded surface.
  ModalEntry::Options options;
  options.panel.radii = {AlertPanel::kRadius, AlertPanel::kRadius, AlertPanel::kRadius,
                         AlertPanel::kRadius};
  co_await ModalDialog::show(root, alert, options);
}

}  // namespace

UpdateDialogs::UpdateDialogs(QWidget* root, std::function<bool(const QUrl&)> openUrl, Box* settings)
    : m_root(root), m_openUrl(std::move(openUrl)), m_settings(settings) {}

void UpdateDialogs::showWhatsNew(const Changelog& changelog) {
  if (!m_root || !m_settings) return;
  startDetached(WhatsNewBottomSheet::show(m_root, *m_settings, changelog));
}

QCoro::Task<> UpdateDialogs::showChangelogError() {
  if (!m_root) co_return;
  const AppLocalizations& l10n = AppLocalizations::of(m_root);
  // Built before the co_await: g++ 12 cannot hold a braced list across one.
  std::vector<AlertPanel::Action> actions;
  actions.push_back({l10n.entityUiDismiss(), nullptr});
  QCoro::Task<> dialog = showAlert(m_root, l10n.servicesUiError(),
                                   l10n.servicesUiUpdateChangelogError(), std::move(actions));
  co_await std::move(dialog);
}

void UpdateDialogs::showUpdateAvailable(const QString& version, const QUrl& downloadPage) {
  if (!m_root) return;
  const AppLocalizations& l10n = AppLocalizations::of(m_root);
  startDetached(showAlert(m_root, l10n.shellUpdateAvailableTitle(),
                          l10n.shellUpdateAvailableMessage(),
                          {{l10n.commonDismissAction(), nullptr},
                           {l10n.shellUpdateAction(), [open = m_openUrl, downloadPage] {
                              if (downloadPage.isValid()) open(downloadPage);
                            }}}));
}

void UpdateDialogs::showCheckMessage(const QString& message) {
  if (!m_root) return;
  startDetached(showAlert(m_root, "Meridale", message, {{"OK", nullptr}}));
}

}  // namespace meridale
