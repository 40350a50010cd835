#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/services/update/update_service.h"

namespace meridale {

class Box;

/// The update service's dialogs over the root view's window.
class UpdateDialogs : public UpdatePresenter {
 public:
  /// `openUrl` opens the download page of an offered version; `settings` is the open
  /// "settings" box the what's-new sheet reads (none shows no sheet).
  UpdateDialogs(QWidget* root, std::function<bool(const QUrl&)> openUrl, Box* settings = nullptr);

  void showWhatsNew(const Changelog& changelog) override;
  QCoro::Task<> showChangelogError() override;
  void showUpdateAvailable(const QString& version, const QUrl& downloadPage) override;
  void showUpToDate(const QString& version) override;
  void showCheckFailed() override;

  /// Whether `page`, a feed's download link, may be opened: https only.
  static bool isSafeDownloadPage(const QUrl& page);

 private:
  QPointer<QWidget> m_root;
  std::function<bool(const QUrl&)> m_openUrl;
  Box* m_settings;
};

}  // namespace meridale
