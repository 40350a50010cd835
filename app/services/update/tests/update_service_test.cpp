/*
 * Drives the update service with three fakes: a store that answers or refuses the changelog query,
 * a presenter that writes down what it is asked to show, and a checker whose events the test sends
 * itself. The fixture's make() wires them together and keeps a raw pointer to the checker. The
 * tests then cover the minimum version gate, the newest changelog with its error dialog, and the
 * way checker events reach the log and the presenter. Log lines are checked too, since failures
 * are reported there and not thrown.
 */
#include "app/services/update/update_service.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "packages/core/changelog.h"
#include "packages/tamsel/service_locator.h"
#include "platform/document_store/document_store.h"
#include "platform/document_store/document_store_error.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::runTask;

// Answers the changelog query with `changelogs`, or refuses it.
class ChangelogStore : public DocumentStore {
 public:
  std::vector<nlohmann::ordered_json> changelogs;
  bool refuse = false;
  // The last query received, empty until the first one, so a test can check its order and limit.
  std::optional<DocumentQuery> asked;

  QCoro::Task<QuerySnapshot> getQuery(DocumentQuery query, Source) override {
    asked = query;
    // Thrown inside a coroutine, so the error travels in the task and surfaces where the service
    // awaits it.
    if (refuse)
      throw DocumentStoreError("permission-denied", "Missing or insufficient permissions.");
    QuerySnapshot snapshot;
    // A record without a version still gets a document id, so a malformed one reaches the service
    // and fails there.
    for (const auto& data : changelogs)
      snapshot.docs.push_back({.collection = "changelogs",
                               .id = data.value("version", "unreadable"),
                               .exists = true,
                               .data = data});
    co_return snapshot;
  }
  // This and the overrides below only complete the interface: they store nothing and give back
  // empty values.
  QCoro::Task<DocumentSnapshot> get(std::string, std::string, Source) override { co_return {}; }
  QCoro::Task<void> set(std::string, std::string, nlohmann::ordered_json, bool) override {
    co_return;
  }
  QCoro::Task<void> create(std::string, std::string, nlohmann::ordered_json) override { co_return; }
  QCoro::Task<void> update(std::string, std::string, std::vector<FieldUpdate>) override {
    co_return;
  }
  QCoro::Task<void> remove(std::string, std::string) override { co_return; }
  ListenerRegistration listen(std::string, std::string, DocumentCallback, ErrorCallback,
                              MetadataChanges) override {
    return {};
  }
  ListenerRegistration listenQuery(DocumentQuery, QueryCallback, ErrorCallback,
                                   MetadataChanges) override {
    return {};
  }
  void disableNetwork() override {}
  void enableNetwork() override {}
};

class RecordingPresenter : public UpdatePresenter {
 public:
  // One list for all kinds of dialog, so a test checks their order as well as their content.
  QStringList shown;
  void showWhatsNew(const Changelog& changelog) override {
    shown << "whats new " + QString::fromStdString(changelog.version);
  }
  // Ends at once, as if the user closed the dialog immediately; the service awaits it before
  // giving its result.
  QCoro::Task<> showChangelogError() override {
    shown << "changelog error";
    co_return;
  }
  void showUpdateAvailable(const QString& version, const QUrl& page) override {
    shown << "available " + version + " " + page.toString();
  }
  void showUpToDate(const QString& version) override { shown << "up to date " + version; }
  void showCheckFailed() override { shown << "check failed"; }
};

// Hands the test's events to the service as the checker would.
class ScriptedChecker : public UpdateChecker {
 public:
  QUrl feed;
  std::chrono::seconds interval{0};
  QStringList checks;
  void setFeedUrl(const QUrl& url) override { feed = url; }
  void setScheduledCheckInterval(std::chrono::seconds every) override { interval = every; }
  // Only notes the request. No outcome follows until the test calls send().
  void checkForUpdates(bool inBackground) override {
    checks << (inBackground ? "background" : "explicit");
  }
  // Sender and service live on one thread, so the service has handled the event by the time this
  // returns.
  void send(std::string type, nlohmann::ordered_json data, bool userInitiated = true) {
    emit updateEvent(UpdateEvent{std::move(type), std::move(data)}, userInitiated);
  }
};

class UpdateServiceTest : public ::testing::Test {
 protected:
  UpdateService& make(std::string installed = "1.9.9") {
    auto checker = std::make_unique<ScriptedChecker>();
    // Taken before ownership moves into the service; the pointer is good only as long as that
    // service lives.
    scripted = checker.get();
    service = std::make_unique<UpdateService>(
        locator, documents,
        UpdateService::Options{.checker = std::move(checker),
                               .feed = QUrl("https://updates.meridale.example/linux/appcast.xml"),
                               .installedVersion = std::move(installed),
                               .minimumVersion = [this] { return minimum; }});
    service->setPresenter(&presenter);
    return *service;
  }

  test::LogCapture log;
  ServiceLocator locator;
  ChangelogStore documents;
  RecordingPresenter presenter;
  // The service reads this through a callback at each check, so a test can change it between
  // calls.
  std::optional<std::string> minimum;
  ScriptedChecker* scripted = nullptr;
  // Declared last and so destroyed first, while the locator, store and presenter it refers to
  // still exist.
  std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateServiceTest, MinimumVersionGateSetsAndClearsTheFlagAndEmitsEverySet) {
  struct Step {
    std::optional<std::string> minimum;
    bool unsupported;
    QList<bool> emitted;
  };
  UpdateService& updates = make("1.9.9");
  QSignalSpy stream(&updates, &UpdateService::unsupportedVersionStream);
  // All steps run on one service, so each starts from the flag the step before left. "1.0.0" emits
  // false because the flag was true; "1.9.9" after it finds the flag already false and emits
  // nothing.
  const Step steps[] = {
      {"2.0.0", true, {true}},
      {"2.0.0", true, {true}},   // set again: emitted again
      {std::nullopt, true, {}},  // no minimum: kept
      {"abc", true, {}},         // unreadable: logged, kept
      {"1.0.0", false, {false}},
      {"1.9.9", false, {}},  // equal is supported; already false: not set
      {"1.9.9+7", false, {}},
      {"2.0.0-beta", true, {true}},  // a pre-release of 2.0.0 is still above 1.9.9
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.minimum.value_or("none"));
    // Drops the emissions of earlier steps, leaving just those of this one.
    stream.clear();
    minimum = step.minimum;
    updates.checkAppVersion();
    EXPECT_EQ(updates.unsupportedVersion(), step.unsupported);
    QList<bool> emitted;
    for (const auto& arguments : stream) emitted << arguments.at(0).toBool();
    EXPECT_EQ(emitted, step.emitted);
  }
  // Only "abc" fails to parse; a missing minimum is not an error.
  EXPECT_EQ(log.at(LogLevel::error).count("Failed to check app version"), 1);
}

TEST_F(UpdateServiceTest, AnUnreadableInstalledVersionOrMissingStoreIsLoggedNotThrown) {
  // "dev" is not a semantic version, so the check fails before any comparison.
  make("dev");
  minimum = "1.0.0";
  service->checkAppVersion();
  // Given no minimum callback, this service asks the locator for an AppManager, and none is
  // registered. That failure is the second logged error.
  UpdateService withoutStore(locator, documents, {.installedVersion = "1.0.0"});
  withoutStore.checkAppVersion();
  EXPECT_EQ(log.at(LogLevel::error).count("Failed to check app version"), 2);
  EXPECT_FALSE(service->unsupportedVersion());
}

TEST_F(UpdateServiceTest, WhatsNewShowsTheNewestChangelogOrTheErrorDialog) {
  UpdateService& updates = make();
  // With no changelog stored there is nothing to show, which still counts as success.
  EXPECT_TRUE(runTask(updates.fetchAndShowLatestChangelog()));
  EXPECT_TRUE(presenter.shown.isEmpty());
  ASSERT_TRUE(documents.asked);
  // The newest changelog is the first record by descending date, and no more than that one is
  // asked for.
  EXPECT_EQ(documents.asked->collection, "changelogs");
  EXPECT_EQ(documents.asked->orderBy, "date");
  EXPECT_TRUE(documents.asked->descending);
  EXPECT_EQ(documents.asked->limit, 1);

  documents.changelogs = {Changelog("2.1.0", "Faster cards").toJson()};
  EXPECT_TRUE(runTask(updates.fetchAndShowLatestChangelog()));
  // A record that cannot be read is a failed fetch, like a refused query.
  documents.changelogs = {nlohmann::ordered_json{{"body", 3}}};
  EXPECT_FALSE(runTask(updates.fetchAndShowLatestChangelog()));
  documents.refuse = true;
  EXPECT_FALSE(runTask(updates.fetchAndShowLatestChangelog()));
  EXPECT_EQ(presenter.shown,
            QStringList({"whats new 2.1.0", "changelog error", "changelog error"}));
  // One error for the unreadable record and one for the refused query.
  EXPECT_EQ(log.at(LogLevel::error).count("Failed to fetch latest changelog"), 2);

  // Without a mounted navigator nothing shows, and the answer stays the same.
  updates.setPresenter(nullptr);
  // The refusal still gives false, but without a presenter there is no dialog to wait for.
  EXPECT_FALSE(runTask(updates.fetchAndShowLatestChangelog()));
  documents.refuse = false;
  documents.changelogs = {Changelog("2.1.0", "Faster cards").toJson()};
  EXPECT_TRUE(runTask(updates.fetchAndShowLatestChangelog()));
  EXPECT_EQ(presenter.shown.size(), 3);
}

TEST_F(UpdateServiceTest, CheckerEventsAreLoggedAndExplicitChecksAnswerInADialog) {
  UpdateService& updates = make("1.9.9");
  runTask(updates.initAutoUpdater());
  EXPECT_EQ(scripted->feed, QUrl("https://updates.meridale.example/linux/appcast.xml"));
  EXPECT_EQ(scripted->interval, std::chrono::seconds(3600));

  updates.checkForUpdatesExplicitly();
  // The update action is the same explicit check, hence two equal entries.
  runTask(updates.goToUpdateSource());
  EXPECT_EQ(scripted->checks, QStringList({"explicit", "explicit"}));

  const nlohmann::ordered_json item{
      {"appcastItem", {{"versionString", "2.0.0"}, {"link", "https://meridale.example/download"}}}};
  scripted->send("checking-for-update", nlohmann::ordered_json::object());
  scripted->send("update-available", item);
  scripted->send("update-available", item, false);  // a scheduled check only logs
  scripted->send("update-not-available", nlohmann::ordered_json::object());
  // No appcast item comes with this event, so the log shows "?" for the version.
  scripted->send("update-downloaded", nlohmann::ordered_json::object(), false);
  // The first error carries a text and answers the user; the second has neither, so it is logged
  // as "unknown" and shows no dialog.
  scripted->send("error", {{"error", "Connection refused"}});
  scripted->send("error", nlohmann::ordered_json::object(), false);
  // A type the service does not handle: it leaves no trace in the log or the presenter.
  scripted->send("before-quit-for-update", nlohmann::ordered_json::object());

  EXPECT_EQ(
      log.at(LogLevel::info),
      QStringList({"Appcast updater is checking the feed for updates.",
                   "Appcast updater found version 2.0.0.", "Appcast updater found version 2.0.0.",
                   "Appcast updater found no newer version.",
                   "Appcast updater downloaded version ?."}));
  EXPECT_EQ(log.at(LogLevel::error),
            QStringList({"Appcast updater reported an error: Connection refused",
                         "Appcast updater reported an error: unknown"}));
  // Just three events were both asked for by the user and an outcome: the first find, the "no
  // newer version" and the first error.
  EXPECT_EQ(presenter.shown, QStringList({"available 2.0.0 https://meridale.example/download",
                                          "up to date 1.9.9", "check failed"}));

  runTask(updates.dispose());
  EXPECT_TRUE(scripted->feed.isEmpty());
  // Disposing cut the connection, so this event adds nothing to the three entries.
  scripted->send("update-available", item);
  EXPECT_EQ(presenter.shown.size(), 3);
}

}  // namespace
}  // namespace meridale
