#include <QSignalSpy>
#include <QWidget>

#include "app/l10n/locale_controller.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/settings_boxes/general_box.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "platform/box_store/box_store.h"

namespace meridale::app_manager_test {
namespace {

// The real store, with the cloud listeners recorded instead of started.
class SessionStore : public AppManager {
 public:
  using AppManager::AppManager;

  // Gets one entry for each start of listening, repeats included, so a restarted server start-up
  // shows as the same uid twice.
  std::vector<std::string> listenedTo;
  // Runs as init's first step, while `initInProgress` holds.
  std::function<QCoro::Task<>(SessionStore&)> duringInit;

 protected:
  // Nothing is subscribed here, so no cloud answer reaches the store by itself: an account seen in
  // these tests came from the cache.
  void _listenToDocumentChanges(const std::string& uid) override { listenedTo.push_back(uid); }
  // With no hook set the coroutine finishes at once and init goes on to its next step.
  QCoro::Task<> _initializeSystemTimezone() override {
    if (duringInit) co_await duringInit(*this);
  }
};

// Services that write what was asked of them into one shared list; a gate holds one open.
struct Recorder {
  std::vector<std::string> steps;
  // Read once when a step begins. Emptying it lets later steps pass, but a step already waiting is
  // released only by completing the old gate, so a test has to do both.
  std::optional<Completer<void>> gate;

  // The step is listed before the gate is awaited, so a step that is being held open can already
  // be seen in the list.
  QCoro::Task<> record(std::string step) {
    steps.push_back(std::move(step));
    if (gate) co_await gate->future();
  }
};

struct RecordingNotifications : NotificationsReset {
  Recorder* recorder;
  // The uid becomes part of the step's text, which lets a test check that the reset still knew the
  // user: "notifications:u1", or "notifications:none" without one.
  QCoro::Task<> reset(std::optional<std::string> uid) override {
    co_await recorder->record("notifications:" + uid.value_or("none"));
  }
};

struct RecordingReminders : RemindersReset {
  Recorder* recorder;
  QCoro::Task<> clear() override { co_await recorder->record("reminders"); }
};

class AppManagerSessionTest : public AppManagerTest {
 protected:
  // The boxes can only be opened by running a task, so they are filled in here, and the recorder
  // is wired up before the store is made with services that point at all of these members.
  AppManagerSessionTest() : boxes(dir.path() + "/boxes") {
    general.emplace(*runTask(boxes.openBox(GeneralBox::kBoxName)));
    settings.emplace(*runTask(boxes.openBox(SettingsBox::kBoxName)));
    notifications.recorder = &recorder;
    reminders.recorder = &recorder;
    makeStore();
  }
  // The store is disposed of here, while the members its services refer to still exist; by the
  // time the base destructor runs they are gone.
  ~AppManagerSessionTest() override { runTask(locator.reset()); }

  void makeStore() {
    auto made = std::make_unique<SessionStore>(auth, documents, locator,
                                               AppManager::Options{.timers = &timers});
    // Both pointers are taken before ownership moves to the locator, which from then on decides
    // how long the store lives.
    session = made.get();
    watched = made.get();
    session->setSessionServices(services());
    locator.registerSingleton<AppManager>(std::move(made),
                                          [](AppManager& s) { return s.dispose(); });
  }

  // The callbacks capture the fixture and hand out pointers to its members, so the store borrows
  // these services and must not outlive the fixture.
  SessionServices services() {
    SessionServices s;
    s.notifications = [this] { return &notifications; };
    s.reminders = [this] { return &reminders; };
    s.restoreRegularWindowMode = [this] { return recorder.record("window"); };
    s.settingsBox = [this] { return &*settings; };
    // The hook runs before the step is recorded, so whatever it does, such as deleting a page, has
    // happened by the time "reinitialize" appears in the list.
    s.reinitialize = [this]() -> QCoro::Task<> {
      ++reinitializations;
      if (onReinitialize) onReinitialize();
      co_await recorder.record("reinitialize");
    };
    // Written straight to the list because this callback is synchronous and cannot wait on the
    // gate.
    s.showWelcome = [this] { recorder.steps.push_back("welcome"); };
    return s;
  }

  // A signed-in user with cloud data and a filled local cache.
  void signedIn() {
    auth.signInAs("u1");
    runTask(documents.set("accounts", "u1", account("u1", {"a"}).toJson()));
    cache("u1", account("u1", {"a"}), entity("u1"), {entity("a")});
    ASSERT_TRUE(runTask(session->init(false)));
    ASSERT_EQ(session->listenedTo, std::vector<std::string>{"u1"});
  }

  std::vector<std::string> steps() const { return recorder.steps; }

  // Looks for the expected messages as a subsequence, so other messages may stand between them.
  // Each search starts one past the last match: in the log A, X, B, the expectation A, B matches
  // at 0 and then at 2, while B, A fails because the search for A starts at 3. A message expected
  // twice must therefore be logged twice.
  void expectLoggedInOrder(const QStringList& expected) const {
    const QStringList messages = log.messages();
    qsizetype at = 0;
    for (const QString& message : expected) {
      const auto found = messages.indexOf(message, at);
      ASSERT_GE(found, 0) << "missing or out of order: " << message.toStdString();
      at = found + 1;
    }
  }

  // Sorted so that comparisons do not depend on the order in which the storage returns its keys.
  QStringList sortedKeys() const {
    QStringList keys = runTask(VellStorage::instance().getKeys());
    keys.sort();
    return keys;
  }

  // Declared before the two boxes opened from it, so that it is destroyed after them.
  BoxStore boxes;
  std::optional<GeneralBox> general;
  std::optional<SettingsBox> settings;
  Recorder recorder;
  RecordingNotifications notifications;
  RecordingReminders reminders;
  int reinitializations = 0;
  std::function<void()> onReinitialize;
  // Borrowed from the locator and not cleared when the store is destroyed, so it must not be used
  // after a sign-out that ran to its end.
  SessionStore* session = nullptr;
  // Becomes null by itself when the store is destroyed, which is how a test can tell that sign-out
  // really released it.
  QPointer<AppManager> watched;
};

struct RestoreCase {
  const char* name;
  // How far the test's clock moves between init and the moment auth reports a user.
  std::chrono::seconds userAfter;
  const char* uid;
  // Whether that wait is long enough for the store to give up and show its notice; 3 seconds is
  // not, 40 seconds is.
  bool windowRunsOut;
};

class SessionRestoreTest : public AppManagerSessionTest,
                           public ::testing::WithParamInterface<RestoreCase> {};

// Starts from a cache for u1 with no auth user, which leaves the restore pending, and then lets a
// user arrive. Running out of time only raises the failed flag: a user who arrives after it still
// resumes start-up and clears the flag again.
TEST_P(SessionRestoreTest, AUserReportedLaterResumesServerStartUp) {
  const RestoreCase& c = GetParam();
  cache("u1", account("u1", {"a"}), entity("u1"), {entity("a")});
  ASSERT_TRUE(runTask(session->init(false)));
  ASSERT_TRUE(session->sessionRestorePending());
  EXPECT_EQ(session->uid(), "u1");

  // Only the test's clock moves, so the 40 second case takes no real time.
  timers.advance(c.userAfter);
  const char* warning = "Session restore window elapsed with no user; showing the sign-in notice.";
  EXPECT_EQ(logged(warning), c.windowRunsOut);
  EXPECT_EQ(session->sessionRestoreFailed(), c.windowRunsOut);
  EXPECT_FALSE(session->listenedTo.size());

  auth.signInAs(c.uid);
  // Resuming runs through the event loop, so the test has to let events be processed until the
  // listener call appears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session->listenedTo.empty(); }, 5000));
  EXPECT_EQ(session->listenedTo, std::vector<std::string>{c.uid});
  EXPECT_EQ(session->uid(), c.uid);
  EXPECT_FALSE(session->sessionRestorePending());
  EXPECT_FALSE(session->sessionRestoreFailed());
  EXPECT_TRUE(logged("Session restored; resuming server initialization."));
  EXPECT_EQ(stored("last_uid"), QString(c.uid));
  // Another user's cached state went before the listeners started.
  const bool otherUser = std::string(c.uid) != "u1";
  // For u2 the account is empty rather than replaced, because the recorded listeners bring no
  // answer for the new user.
  EXPECT_EQ(session->account().has_value(), !otherUser);
  EXPECT_EQ(stored("account").has_value(), !otherUser);

  // The watch ended with the restore: a later sign-in event starts nothing.
  auth.signInAs(c.uid);
  // Gives the second sign-in event the chance to be handled; without this the count below could
  // pass merely because nothing had run yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(session->listenedTo.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionRestoreTest,
                         ::testing::Values(RestoreCase{"WithinTheWindow", 3s, "u1", false},
                                           RestoreCase{"AfterTheWindow", 40s, "u1", true},
                                           RestoreCase{"AnotherUser", 3s, "u2", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppManagerSessionTest, SignOutWithoutAContextClearsTheUserAndRoutesNowhere) {
  // Two ways of surviving a sign-out are set up: one exact key and one prefix.
  // "usage_events.event_app_opened" is kept only through the prefix.
  VellStorage::instance().keepOnSignOut("theme_mode");
  VellStorage::instance().keepOnSignOutPrefix("usage_events.");
  runTask(VellStorage::instance().setString("theme_mode", "light"));
  runTask(VellStorage::instance().setString("usage_events.event_app_opened", "{}"));
  runTask(general->set(GeneralBox::kIsFirstRun, false));
  runTask(settings->set(SettingsBox::kUse24HourFormat, true));
  signedIn();

  runTask(session->signOut());
  // Notifications are reset first and still receive the uid, and the list ends with
  // "reinitialize": without a page to route from, "welcome" is not added.
  EXPECT_EQ(steps(),
            (std::vector<std::string>{"notifications:u1", "reminders", "window", "reinitialize"}));
  EXPECT_EQ(auth.signOuts, 1);
  EXPECT_EQ(reinitializations, 1);
  EXPECT_TRUE(watched.isNull());
  EXPECT_FALSE(locator.isRegistered<AppManager>());
  expectLoggedInOrder({"Signing out...", "Signing out from Firebase", "Clearing cache",
                       "Clearing home widgets", "Re-initializing the app.",
                       "User signed out successfully. Redirecting to Welcome screen"});
  EXPECT_FALSE(logged("Clearing preferences"));

  // An exact comparison, so it also proves that the cached uid, account and user left the storage.
  EXPECT_EQ(sortedKeys(), QStringList({"theme_mode", "usage_events.event_app_opened"}));
  EXPECT_TRUE(runTask(runTask(entitiesContainer())->getValues()).empty());
  EXPECT_EQ(general->get(GeneralBox::kIsFirstRun), false);
  EXPECT_TRUE(settings->get(SettingsBox::kUse24HourFormat, false));
  // The cloud keeps the user's data for the next sign-in.
  auth.signInAs("u1");
  EXPECT_TRUE(runTask(documents.get("accounts", "u1")).exists);
}

// Seven settings are written and only the four window values may remain. The page is alive at the
// end, so this run also reaches the language controller and the welcome screen.
TEST_F(AppManagerSessionTest, ClearingPreferencesKeepsTheGeometryResetsTheLanguageShowsWelcome) {
  runTask(settings->set(SettingsBox::kWindowX, 10.0));
  runTask(settings->set(SettingsBox::kWindowY, 20.0));
  runTask(settings->set(SettingsBox::kWindowWidth, 420.0));
  runTask(settings->set(SettingsBox::kWindowHeight, 720.0));
  runTask(settings->set(SettingsBox::kLocalePreference, "hi"));
  runTask(settings->set(SettingsBox::kUse24HourFormat, true));
  runTask(settings->set(SettingsBox::kShowInSystemTray, true));
  signedIn();
  // The window provides the language controller, as the app's root does.
  QWidget window;
  LocaleController locale(*settings);
  AncestorLookup::provide(&window, &locale);
  ASSERT_EQ(locale.preference().storageKey().toStdString(), "hi");
  QSignalSpy languageChanges(&locale, &LocaleController::changed);
  // Sign-out is given the child, not the window, so the controller has to be found by going up
  // through the ancestors.
  auto* page = new QWidget(&window);

  runTask(session->signOut(page, {.clearPreferences = true}));
  EXPECT_TRUE(logged("Clearing preferences"));
  QStringList keys;
  for (const BoxKey& key : settings->box().keys()) keys << std::get<QString>(key);
  keys.sort();
  EXPECT_EQ(keys, QStringList({"window_height", "window_width", "window_x", "window_y"}));
  EXPECT_EQ(locale.preference().storageKey().toStdString(), "system");
  // Exactly one signal is expected for the step from "hi" to "system"; a second would mean the
  // window was switched twice.
  EXPECT_EQ(languageChanges.count(), 1) << "the open window switches to the system language";
  EXPECT_EQ(steps().back(), "welcome");
}

// The page and controller are set up as in the test before, so only the absent clearPreferences
// option explains why "hi" stays in both the box and the controller.
TEST_F(AppManagerSessionTest, ASignOutThatKeepsPreferencesKeepsTheLanguage) {
  runTask(settings->set(SettingsBox::kLocalePreference, "hi"));
  signedIn();
  QWidget window;
  LocaleController locale(*settings);
  AncestorLookup::provide(&window, &locale);
  auto* page = new QWidget(&window);

  runTask(session->signOut(page));
  EXPECT_EQ(settings->get(SettingsBox::kLocalePreference), "hi");
  EXPECT_EQ(locale.preference().storageKey().toStdString(), "hi");
}

TEST_F(AppManagerSessionTest, APageClosedBeforeTheEndIsNotRoutedFrom) {
  signedIn();
  // Has no parent, so the hook below is its only owner and deletes it exactly once.
  auto* page = new QWidget;
  onReinitialize = [page] { delete page; };
  runTask(session->signOut(page));
  // The page dies during reinitialization, before routing would start, so "welcome" must not
  // follow.
  EXPECT_EQ(steps().back(), "reinitialize");
}

TEST_F(AppManagerSessionTest, ASecondSignOutWaitsForTheFirstAndNeverRunsItsCallback) {
  signedIn();
  // Has to be in place before the first call, so that this call stops in its first step and is
  // still running when the other two arrive.
  recorder.gate.emplace();
  // The store is passed as a parameter, not captured: a coroutine keeps its parameters in its own
  // frame, while captures would live in the temporary lambda, which is gone after this statement.
  auto first = start<int>([](AppManager& s) -> QCoro::Task<int> {
    co_await s.signOut();
    co_return 1;
  }(*session));
  ASSERT_EQ(steps(), std::vector<std::string>{"notifications:u1"});

  bool callbackRan = false;
  auto plain = start<int>([](AppManager& s) -> QCoro::Task<int> {
    co_await s.signOut();
    co_return 2;
  }(*session));
  auto deleting = start<int>([](AppManager& s, bool& ran) -> QCoro::Task<int> {
    co_await s.signOut(nullptr, {.onDeleteAccount = [&ran]() -> QCoro::Task<> {
                         ran = true;
                         co_return;
                       }});
    co_return 3;
  }(*session, callbackRan));
  EXPECT_TRUE(
      log.at(LogLevel::warning).contains("signOut already in progress; awaiting existing call."));
  // This caller's deletion will not happen, so its message is logged as an error and not just as a
  // warning.
  EXPECT_TRUE(log.at(LogLevel::error)
                  .contains("signOut re-entered with onDeleteAccount during in-flight call; "
                            "callback will not run."));

  // Later steps of the run are let through at once.
  std::exchange(recorder.gate, std::nullopt)->complete();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->done && plain->done && deleting->done; }, 5000));
  EXPECT_FALSE(callbackRan);
  // Three callers finished, yet there was one reinitialization and one auth sign-out: the later
  // two shared the first run.
  EXPECT_EQ(reinitializations, 1);
  EXPECT_EQ(auth.signOuts, 1);
}

TEST_F(AppManagerSessionTest, ARefusedDeletionLeavesTheSessionWhole) {
  signedIn();
  // The co_return after the throw is what makes this lambda a coroutine, so the error travels
  // through the returned task instead of being thrown by the call itself.
  const auto refuse = []() -> QCoro::Task<> {
    throw AuthError("requires-recent-login", "Sign in again to delete the account.");
    co_return;
  };
  QWidget page;
  try {
    runTask(session->signOut(&page, {.onDeleteAccount = refuse}));
    ADD_FAILURE() << "the refusal did not reach the caller";
  } catch (const AuthError& error) {
    EXPECT_EQ(error.code(), "requires-recent-login");
  }
  // An empty list shows that the deletion callback runs ahead of the recorded steps, so a refusal
  // leaves nothing to undo.
  EXPECT_TRUE(steps().empty());
  EXPECT_EQ(session->uid(), "u1");
  EXPECT_EQ(stored("last_uid"), "u1");
  EXPECT_EQ(session->account(), account("u1", {"a"}));
  EXPECT_EQ(session->listenedTo.size(), 1u);
  EXPECT_EQ(auth.signOuts, 0);
  EXPECT_TRUE(locator.isRegistered<AppManager>());

  // The refusal released the single flight: the next sign-out runs, without auth sign-out.
  runTask(session->signOut(nullptr, {.onDeleteAccount = [this]() -> QCoro::Task<> {
                             // Imitates a deletion that already ended the auth session, which is
                             // why no separate auth sign-out is counted afterwards.
                             auth.user.reset();
                             co_return;
                           }}));
  EXPECT_EQ(auth.signOuts, 0);
  EXPECT_EQ(reinitializations, 1);
}

// Unlike a refused deletion, this failure comes after the store has stopped following the user, so
// it has to start listening again before the error reaches the caller.
TEST_F(AppManagerSessionTest, AFailedAuthSignOutKeepsTheUserSignedIn) {
  signedIn();
  auth.signOutFailure = "network-request-failed";
  EXPECT_THROW(runTask(session->signOut()), AuthError);
  EXPECT_TRUE(log.at(LogLevel::error).contains("Error signing out from Firebase"));
  EXPECT_EQ(session->uid(), "u1");
  EXPECT_EQ(stored("last_uid"), "u1");
  // Server start-up ran again and follows the user's documents.
  EXPECT_EQ(session->listenedTo, (std::vector<std::string>{"u1", "u1"}));
  EXPECT_EQ(reinitializations, 0);
  EXPECT_TRUE(locator.isRegistered<AppManager>());
  EXPECT_FALSE(logged("Clearing cache"));
}

// The hook makes the request from inside init. Signing out there would destroy the store while its
// own init is still running, so only a flag is set and init still returns true.
TEST_F(AppManagerSessionTest, ARecoveryAskedForDuringInitIsOnlyRecorded) {
  auth.signInAs("u1");
  session->duringInit = [](SessionStore& s) { return s._runOrDeferRecoverySignOut(); };
  EXPECT_TRUE(runTask(session->init(false)));
  EXPECT_TRUE(session->recoverySignOutPending());
  EXPECT_TRUE(logged("Deferring forced signOut until init() returns."));
  EXPECT_TRUE(steps().empty());
  EXPECT_EQ(auth.signOuts, 0);

  // Outside init the same request signs out at once.
  session->duringInit = nullptr;
  runTask(session->_runOrDeferRecoverySignOut());
  EXPECT_EQ(auth.signOuts, 1);
  EXPECT_EQ(reinitializations, 1);
}

// Goes through the outcomes in turn: no user, a user without a document, a user with one, and a
// read that fails. The uid is remembered even when the account is not found, but not when the read
// fails.
TEST_F(AppManagerSessionTest, AccountExistenceNeedsAUserAndKeepsTheUidOnAReadError) {
  EXPECT_TRUE(std::holds_alternative<AccountNotFound>(runTask(session->checkAccountExistence())));
  EXPECT_TRUE(logged("No current user found. Cannot check if account exists."));
  EXPECT_EQ(stored("last_uid"), std::nullopt);
  EXPECT_EQ(session->uid(), std::nullopt);

  auth.signInAs("u1");
  EXPECT_TRUE(std::holds_alternative<AccountNotFound>(runTask(session->checkAccountExistence())));
  EXPECT_EQ(stored("last_uid"), "u1");
  runTask(documents.set("accounts", "u1", account("u1").toJson()));
  EXPECT_TRUE(std::holds_alternative<AccountExists>(runTask(session->checkAccountExistence())));

  // A uid the cloud refuses as a document id makes the read fail.
  auth.signInAs("bad/uid");
  const auto result = runTask(session->checkAccountExistence());
  ASSERT_TRUE(std::holds_alternative<AccountReadError>(result));
  EXPECT_TRUE(log.at(LogLevel::error).contains("Error checking if account exists"));
  // Still the uid of the last check that got an answer, not "bad/uid".
  EXPECT_EQ(session->uid(), "u1");
  EXPECT_EQ(stored("last_uid"), "u1");
}

// Only the server says whether an account exists: offline, neither a cached copy nor a
// queued update of an account this device never read is an answer.
TEST_F(AppManagerSessionTest, AnAccountCheckThatCannotReachTheServerIsAReadError) {
  auth.signInAs("u1");
  runTask(documents.set("accounts", "u1", account("u1", {"a"}).toJson()));
  auth.signInAs("u2");
  runTask(documents.set("accounts", "u2", account("u2", {"b"}).toJson()));
  documents.setServerReachable(false);
  // u1's card added offline, then u2 signed in: the cache is u2's.
  auth.signInAs("u1");
  // Started without waiting, because an update made while the server is out of reach is only
  // queued.
  startDetached(
      documents.update("accounts", "u1", {FieldUpdate::arrayUnion({"entityIds"}, {"c"})}));
  // Covers both misleading local states: u1 has a queued update, u2 has a cached copy. Neither may
  // count as an answer.
  for (const char* uid : {"u1", "u2"}) {
    SCOPED_TRACE(uid);
    auth.signInAs(uid);
    const auto result = runTask(session->checkAccountExistence());
    EXPECT_TRUE(std::holds_alternative<AccountReadError>(result));
  }
  documents.setServerReachable(true);
  // The loop ended with u2 signed in, so this repeats the check that just failed, with the
  // connection as the only difference.
  EXPECT_TRUE(std::holds_alternative<AccountExists>(runTask(session->checkAccountExistence())));
}

}  // namespace
}  // namespace meridale::app_manager_test
