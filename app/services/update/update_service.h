#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/updates/update_checker.h"

namespace meridale {

struct Changelog;
class DocumentStore;
class ServiceLocator;

/// What the update service shows, given by the root view once its navigator is mounted.
class UpdatePresenter {
 public:
  virtual ~UpdatePresenter() = default;
  /// The what's-new sheet of `changelog`, not awaited.
  virtual void showWhatsNew(const Changelog& changelog) = 0;
  /// The dialog telling that the newest changelog could not be fetched; ends when closed.
  virtual QCoro::Task<> showChangelogError() = 0;
  /// The dialog offering `version`, whose update action opens `downloadPage`.
  virtual void showUpdateAvailable(const QString& version, const QUrl& downloadPage) = 0;
  /// The answer to a check the user asked for: `version` is the newest there is.
  virtual void showUpToDate(const QString& version) = 0;
  /// The answer to a check the user asked for that failed.
  virtual void showCheckFailed() = 0;
};

/// Enforces the minimum version published in the cloud, runs the update checker and shows the
/// newest changelog on request. The two flags have streams that emit on every set.
class UpdateService : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kCheckInterval{3600};

  struct Options {
    /// Null means a checker that reports nothing.
    std::unique_ptr<UpdateChecker> checker;
    /// The feed the checker reads; empty turns checks off.
    QUrl feed;
    /// The running version; empty means the package's.
    std::string installedVersion;
    /// The published minimum; null reads the registered `AppManager`'s.
    std::function<std::optional<std::string>()> minimumVersion;
  };

  /// Reads the published versions from the `AppManager` registered in `locator`.
  UpdateService(ServiceLocator& locator, DocumentStore& documents, Options options = {});
  ~UpdateService() override;

  bool unsupportedVersion() const { return m_unsupportedVersion; }
  void setUnsupportedVersion(bool value);
  /// Nothing in this distribution raises it; dismissing the notice clears it.
  bool newVersionAvailable() const { return m_newVersionAvailable; }
  void setNewVersionAvailable(bool value);

  /// Where dialogs and sheets go; null (the default) shows nothing.
  void setPresenter(UpdatePresenter* presenter) { m_presenter = presenter; }
  UpdateChecker& checker() const { return *m_checker; }

  /// Listens to the checker, gives it the feed and schedules a check every hour. A failure is
  /// logged.
  QCoro::Task<> initAutoUpdater();
  /// Sets `unsupportedVersion` when the installed version is below the published minimum and
  /// clears it when it no longer is. A version that cannot be read is logged; nothing changes.
  void checkAppVersion();
  /// A check the user asked for: its outcome shows in a dialog.
  void checkForUpdatesExplicitly();
  /// The update action of the notice and of the forced-update screen.
  QCoro::Task<> goToUpdateSource();
  /// Shows the newest changelog; false only when fetching it failed (then an error dialog
  /// shows, and the result comes once it is closed).
  QCoro::Task<bool> fetchAndShowLatestChangelog();
  /// After an update: shows the what's-new sheet of the installed version when
  /// `previousVersion` (the last run's) is another version and the installed one has notes.
  /// True when the sheet shows; a failure to read them is logged and gives false.
  QCoro::Task<bool> showWhatsNewAfterUpdate(std::optional<std::string> previousVersion);
  /// Detaches from the checker; the streams end.
  QCoro::Task<> dispose();

 signals:
  void unsupportedVersionStream(bool value);
  void newVersionAvailableStream(bool value);

 private:
  void onUpdateEvent(const UpdateEvent& event, bool userInitiated);

  ServiceLocator& m_locator;
  DocumentStore& m_documents;
  std::unique_ptr<UpdateChecker> m_checker;
  QUrl m_feed;
  std::string m_installedVersion;
  std::function<std::optional<std::string>()> m_minimumVersion;
  UpdatePresenter* m_presenter = nullptr;
  bool m_unsupportedVersion = false;
  bool m_newVersionAvailable = false;
  QMetaObject::Connection m_checkerEvents;
};

}  // namespace meridale
