/*
 * Shows the outcome of an update check over one root widget, as an alert or as the what's-new
 * sheet. The alerts go through showAlert(), a coroutine that ends once its dialog is closed;
 * showChangelogError() awaits it, while the other methods hand theirs to startDetached(). The root
 * is held weakly, and each method that shows something first returns if it is gone.
 */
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
    // The handlers are made before the panel they close, so they refer to `content`, which is
    // filled in below. It lives in the coroutine frame, which the co_await at the end keeps while
    // the dialog is open.
    closing.push_back({action.label, [&content, run = std::move(action.onPressed)] {
                         // Closing comes before the action, and an action with a null handler does
                         // nothing but close.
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

bool UpdateDialogs::isSafeDownloadPage(const QUrl& page) {
  return page.isValid() && page.scheme() == QLatin1String("https") && !page.host().isEmpty();
}

UpdateDialogs::UpdateDialogs(QWidget* root, std::function<bool(const QUrl&)> openUrl, Box* settings)
    : m_root(root), m_openUrl(std::move(openUrl)), m_settings(settings) {}

void UpdateDialogs::showWhatsNew(const Changelog& changelog) {
  if (!m_root || !m_settings) return;
  // The sheet gets the box by reference from a plain pointer, so the box must outlive its use
  // there.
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
  // Dismiss is there in both cases; the update button joins it only if the link passes the check.
  // Its handler holds copies of the opener and the link, so it does not depend on this object.
  std::vector<AlertPanel::Action> actions{{l10n.commonDismissAction(), nullptr}};
  // The feed is outside input: only an https page is opened, so no other scheme's handler runs.
  if (isSafeDownloadPage(downloadPage))
    actions.push_back(
        {l10n.shellUpdateAction(), [open = m_openUrl, downloadPage] { open(downloadPage); }});
  else
    VellLogger::warning<UpdateDialogs>("The update feed's download link is not an https address.");
  startDetached(showAlert(m_root, l10n.shellUpdateAvailableTitle(),
                          l10n.shellUpdateAvailableMessage(), std::move(actions)));
}

void UpdateDialogs::showUpToDate(const QString& version) {
  if (!m_root) return;
  const AppLocalizations& l10n = AppLocalizations::of(m_root);
  startDetached(showAlert(m_root, l10n.shellUpdateUpToDateTitle(),
                          l10n.shellUpdateUpToDateMessage(version),
                          {{l10n.entityUiOk(), nullptr}}));
}

void UpdateDialogs::showCheckFailed() {
  if (!m_root) return;
  const AppLocalizations& l10n = AppLocalizations::of(m_root);
  startDetached(showAlert(m_root, l10n.servicesUiError(), l10n.shellUpdateCheckError(),
                          {{l10n.entityUiOk(), nullptr}}));
}

}  // namespace meridale
