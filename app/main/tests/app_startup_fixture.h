#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/l10n/app_locale.h"
#include "app/l10n/localization_scope.h"
#include "app/main/app_startup.h"
#include "app/main/meridale_app.h"
#include "app/main/startup_failure_app.h"
#include "app/pages/settings/app_settings_page.h"
#include "app/pages/settings/developer_settings_page.h"
#include "app/pages/settings/settings_rows.h"
#include "app/routing/router.h"
#include "app/services/cloud_storage/cloud_storage_service.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/sheets/loading_task_bottom_sheet.h"
#include "app/ui/theme/theme_bubble.h"
#include "meridale_config.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel/timer_source.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/embedded_auth.h"
#include "platform/box_store/box_store.h"
#include "platform/crash_reporting/crash_reporting.h"
#include "platform/document_store/document_store_seed.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

// The real store with the cloud's side played by the test: no listener ever answers, so a
// forced wait for the first results runs out at once, and a faulty store can ask for the
// recovery sign-out in every init.
class StartupTestStore : public AppManager {
 public:
  StartupTestStore(AuthService& auth, DocumentStore& documents, ServiceLocator& locator,
                   VirtualTimerSource& timers, bool askForRecoverySignOut)
      : AppManager(auth, documents, locator, {.timers = &timers}),
        m_timers(timers),
        m_askForRecoverySignOut(askForRecoverySignOut) {}

 protected:
  QCoro::Task<> _initializeSystemTimezone() override {
    if (!m_askForRecoverySignOut) co_return;
    completeAccount(std::make_exception_ptr(std::runtime_error("Account doc unrecoverable.")));
    co_await _runOrDeferRecoverySignOut();
  }
  void _listenToDocumentChanges(const std::string&) override {
    QTimer::singleShot(0, this, [this] { m_timers.advance(AppManager::kServerWaitTimeout); });
  }

 private:
  VirtualTimerSource& m_timers;
  bool m_askForRecoverySignOut;
};

// Launches of the app as processes would run them, with the folders in a temporary folder,
// the store's timers virtual, and the log, crash reports and usage counters to read.
class AppStartupTest : public ::testing::Test {
 protected:
  AppStartupTest() {
    qputenv("MERIDALE_LOG", "enabled");
    options.boxFolder = dir.path() + "/boxes";
    options.dataFolder = dir.path() + "/data";
    options.preferencesPath = dir.path() + "/preferences.json";
    options.autostartFolder = dir.path() + "/autostart";
    options.locator = &locator;
    options.makeAppManager = [this](AuthService& auth, DocumentStore& documents,
                                    ServiceLocator& services) {
      if (!serverReachable)
        dynamic_cast<EmbeddedDocumentStore&>(documents).setServerReachable(false);
      ++storesMade;
      return std::make_unique<StartupTestStore>(auth, documents, services, timers,
                                                requestRecoverySignOut);
    };
    // A server that never had a place-search configuration, unless a test seeds one.
    withholdServerSeed(serverPath());
  }
  ~AppStartupTest() override {
    endLaunch();
    qunsetenv("MERIDALE_LOG");
  }

  // One launch of the app, as a process would run it.
  AppStartup& launch() {
    endLaunch();
    log.clear();
    startup = std::make_unique<AppStartup>(options);
    runTask(startup->main());
    return *startup;
  }
  // The process ends: the services and the process-wide state go with it.
  void endLaunch() {
    if (!startup) return;
    runTask(locator.reset());
    startup.reset();
    VellStorage::close();
    EventsRecorder::close();
    StatService::dispose();
    CrashReporting::install(nullptr);
  }

  QString serverPath() const { return options.dataFolder + "/cloud/documents.sqlite"; }

  // The crash reports written so far, oldest first.
  std::vector<nlohmann::ordered_json> crashReports() const {
    QDir folder(options.dataFolder + "/crash_reports");
    std::vector<nlohmann::ordered_json> reports;
    for (const QString& name : folder.entryList({"*.json"}, QDir::Files, QDir::Name)) {
      QFile file(folder.filePath(name));
      if (file.open(QIODevice::ReadOnly))
        reports.push_back(nlohmann::ordered_json::parse(file.readAll().toStdString()));
    }
    return reports;
  }

  // How many crash reports hold an exception with the text `value`.
  int reportsOf(const std::string& value) const {
    int found = 0;
    for (const auto& report : crashReports())
      found += report["exception"]["values"][0]["value"] == value ? 1 : 0;
    return found;
  }

  // The names of the analytics events logged so far, in order.
  QStringList analyticsEvents() const {
    QFile file(options.dataFolder + "/analytics.jsonl");
    QStringList names;
    if (!file.open(QIODevice::ReadOnly)) return names;
    while (!file.atEnd()) {
      const auto line = nlohmann::ordered_json::parse(file.readLine().toStdString());
      names << QString::fromStdString(line["name"].get<std::string>());
    }
    return names;
  }

  // The stored count of a usage event, -1 when it has no record.
  int usageCount(const char* event) const {
    PreferencesStore store(options.preferencesPath);
    const auto value = store.value(QString(EventsRecorder::kKeyPrefix) + event);
    if (!value) return -1;
    return nlohmann::ordered_json::parse(std::get<QString>(*value).toStdString())["count"];
  }

  // Signs a user in as another run of the app would have; returns the uid.
  // What a previous run of an onboarded user left in the store's cache.
  void cacheOnboardedUser(const std::string& uid, bool debugUser = false) {
    auto& storage = VellStorage::instance();
    runTask(storage.setString("last_uid", uid.c_str()));
    const Account account(uid, std::nullopt, std::nullopt, false, false, {}, {}, {}, debugUser);
    const Entity user(uid, uid, {}, std::make_shared<TimezoneModel>("Europe/Paris"));
    runTask(storage.setString("account", QString::fromStdString(account.toJson().dump())));
    runTask(storage.setString("user", QString::fromStdString(user.toJson().dump())));
  }

  std::string signIn() {
    EmbeddedAuth::Options authOptions;
    authOptions.serverFolder = options.dataFolder + "/cloud";
    authOptions.sessionPath = options.dataFolder + "/auth_session.json";
    EmbeddedAuth auth(std::move(authOptions));
    return runTask(auth.signInAnonymously()).uid;
  }

  // Writes settings as a previous run would have.
  void saveSettings(std::function<QCoro::Task<>(SettingsBox&)> write) {
    endLaunch();
    BoxStore boxes(options.boxFolder);
    SettingsBox settings(*runTask(boxes.openBox(SettingsBox::kBoxName)));
    runTask(write(settings));
  }

  bool generalHasFirstRunFlag() {
    endLaunch();
    BoxStore boxes(options.boxFolder);
    return runTask(boxes.openBox(GeneralBox::kBoxName))->containsKey(QString("is_first_run"));
  }

  // The start-up steps of the last launch, as "initApp.12" and so on.
  QStringList steps(const QString& function) const {
    static const QRegularExpression pattern("^Start-up step (\\w+\\.\\d+):");
    QStringList found;
    for (const QString& message : log.messages()) {
      const auto match = pattern.match(message);
      if (match.hasMatch() && match.captured(1).startsWith(function + "."))
        found << match.captured(1).mid(function.size() + 1);
    }
    return found;
  }

  static QStringList range(int from, int to) {
    QStringList numbers;
    for (int n = from; n <= to; ++n) numbers << QString::number(n);
    return numbers;
  }

  // Whether the messages appear in this order among the info lines.
  void expectInfoInOrder(const QStringList& expected) const {
    const QStringList info = log.at(LogLevel::info);
    qsizetype at = 0;
    for (const QString& message : expected) {
      const auto found = info.indexOf(message, at);
      ASSERT_GE(found, 0) << "missing or out of order: " << message.toStdString() << "\n"
                          << info.join("\n").toStdString();
      at = found + 1;
    }
  }

  QStringList serviceNames() const {
    QStringList names;
    for (const std::string& name : locator.registeredTypeNames())
      names << QString::fromStdString(name);
    return names;
  }

  QString location() const { return startup->router() ? startup->router()->currentLocation() : ""; }

  QTemporaryDir dir;
  ServiceLocator locator;
  StartupOptions options;
  VirtualTimerSource timers;
  bool requestRecoverySignOut = false;
  int storesMade = 0;
  bool serverReachable = true;
  test::LogCapture log;
  std::unique_ptr<AppStartup> startup;
};

}  // namespace meridale::test
