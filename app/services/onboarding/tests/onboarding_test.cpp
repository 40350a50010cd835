/*
 * Checks the onboarding services from the outside: which signs still show and how that is stored,
 * how the setup page gets its session, and how a session is released. The manager tests run
 * against a real embedded store in a temporary directory, so they can compare the manager's memory
 * with the stored document. The sign-in and release tests use scripted fakes that count or record
 * their calls, and virtual timers stand in for real waiting.
 */
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include "app/services/app_manager/tests/fake_auth_service.h"
#include "app/services/onboarding/onboarding_manager.h"
#include "app/services/onboarding/release_auth_session.h"
#include "app/services/onboarding/setup_session.h"
#include "packages/tamsel/json_read_error.h"
#include "packages/tamsel/timer_source.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::runTask;

class OnboardingManagerTest : public ::testing::Test {
 protected:
  // Both lambdas read `uid` when they are called, so a test can change the user halfway through.
  // The store is built from `dir` and the manager from the store, so the members have to stay
  // declared in that order.
  OnboardingManagerTest()
      : documents({.databasePath = dir.path() + "/documents.sqlite",
                   .currentUid = [this] { return uid; }}),
        manager(documents, [this] { return uid; }) {}

  std::optional<Json> document() {
    // Reads the store directly, past the manager's memory, to show what was really written.
    const auto snapshot = runTask(documents.get("onboarding", "u1"));
    return snapshot.exists ? std::optional(snapshot.data) : std::nullopt;
  }

  QTemporaryDir dir;
  test::LogCapture log;
  std::optional<std::string> uid = "u1";
  EmbeddedDocumentStore documents;
  OnboardingManager manager;
};

TEST_F(OnboardingManagerTest, WithoutADocumentEverySignShowsOnceAndTheFirstMarkCreatesIt) {
  EXPECT_TRUE(manager.shouldShowSign("home"));
  // A mark before the load has nothing to add to.
  manager.markSignAsShown("home");
  runTask(manager.initialized());
  EXPECT_TRUE(manager.shouldShowSign("home"));
  // Neither the early mark nor the load itself may create a document.
  EXPECT_EQ(document(), std::nullopt);

  manager.markSignAsShown("home");
  // Answered from memory at once, before the write completes.
  EXPECT_FALSE(manager.shouldShowSign("home"));
  EXPECT_TRUE(manager.shouldShowSign("tags"));
  // markSignAsShown gives nothing to wait on, so the store is polled, for at most five seconds,
  // until the document appears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return document().has_value(); }, 5000));
  EXPECT_EQ(*document(), (Json{{"signpostsShown", {"home"}}}));

  // Later reads share the first load, and a new manager reads what was saved.
  runTask(manager.initialized());
  // This manager has marked nothing itself, so hiding "home" proves that the list came from the
  // store.
  OnboardingManager next(documents, [this] { return uid; });
  runTask(next.initialized());
  EXPECT_FALSE(next.shouldShowSign("home"));
}

TEST_F(OnboardingManagerTest, TheStoredListDecidesAndAMalformedOneHidesEverySign) {
  struct Case {
    const char* name;
    Json body;
    bool loads;
  };
  for (const Case& c : {Case{"null list", Json{{"signpostsShown", nullptr}}, true},
                        Case{"texts", Json{{"signpostsShown", {"tags"}}}, true},
                        Case{"a number", Json{{"signpostsShown", {"home", 3}}}, false}}) {
    SCOPED_TRACE(c.name);
    runTask(documents.set("onboarding", "u1", c.body));
    // One manager serves all the cases, so it is disposed before each load. The expectations
    // differ from case to case and hold only if the list is read anew.
    manager.dispose();
    log.clear();
    runTask(manager.initialized());
    EXPECT_EQ(manager.loadFailed(), !c.loads);
    EXPECT_EQ(manager.shouldShowSign("home"), c.loads);
    // "tags" shows only for the null list: in "texts" it is already stored as seen, and in "a
    // number" the failed load hides every sign.
    EXPECT_EQ(manager.shouldShowSign("tags"), c.loads && c.body["signpostsShown"].is_null());
    EXPECT_EQ(log.at(LogLevel::error).contains("Error loading onboarding info"), !c.loads);
    // After a failed load a mark records nothing.
    if (!c.loads) {
      manager.markSignAsShown("home");
      EXPECT_EQ(manager.info(), std::nullopt);
    }
  }
}

TEST_F(OnboardingManagerTest, WithoutAUserNoSignShowsAndNothingIsStored) {
  // Signs the user out for the manager and the store alike, since both ask for `uid` through their
  // lambdas.
  uid.reset();
  EXPECT_FALSE(manager.shouldShowSign("home"));
  runTask(manager.initialized());
  EXPECT_FALSE(manager.shouldShowSign("home"));
  runTask(manager.save(OnboardingInfo({"home"})));
  EXPECT_EQ(manager.info(), std::nullopt);
  EXPECT_EQ(log.at(LogLevel::warning).size(), 2);
}

TEST(OnboardingInfoTest, KeepsFirstSeenOrderWithoutRepeats) {
  // The second "b" is dropped and the first keeps its place, so b, a, b becomes b, a and not a, b.
  const OnboardingInfo info = OnboardingInfo::fromJson(Json{{"signpostsShown", {"b", "a", "b"}}});
  EXPECT_EQ(info.signpostsShown(), QStringList({"b", "a"}));
  EXPECT_EQ(info.toJson(), (Json{{"signpostsShown", {"b", "a"}}}));
  // A missing list reads as an empty record, whereas a body that is no object is an error.
  EXPECT_EQ(OnboardingInfo::fromJson(Json::object()), OnboardingInfo());
  EXPECT_THROW(OnboardingInfo::fromJson(Json::array()), JsonReadError);
}

// The anonymous sign-in as the test scripts it: a user, none, a hang or a failure.
struct SignInScript {
  std::optional<AuthUser> user;
  bool hangs = false;
  bool fails = false;
  int calls = 0;

  AnonymousSignIn operation() {
    // The lambda keeps a pointer to this script, so the script must outlive the task and must not
    // be moved while the task runs.
    return [this]() -> QCoro::Task<std::optional<AuthUser>> {
      // Counted before the scripted failure or hang, so attempts that never give a user count too.
      ++calls;
      if (fails) throw AuthError("operation-not-allowed", "Anonymous sign-in is off.");
      // Nothing completes this completer, so only the caller's time-out can end the wait.
      if (hangs) co_await Completer<void>().future();
      co_return user;
    };
  }
};

TEST(SetupSessionTest, GivesAUsableSessionOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::optional<AuthUser> current;
    SignInScript script;
    SetupSessionResult expected;
    int signIns;
  };
  const AuthUser anonymous{.uid = "a1", .isAnonymous = true};
  const std::vector<Case> cases{
      {"signed in", AuthUser{.uid = "u1"}, {}, SetupSessionReady{"u1", false}, 0},
      {"empty uid",
       AuthUser{.uid = ""},
       {},
       SetupSessionFailed{SetupSessionFailure::invalidSession},
       0},
      {"none", std::nullopt, {.user = anonymous}, SetupSessionReady{"a1", true}, 1},
      {"no user back",
       std::nullopt,
       {},
       SetupSessionFailed{SetupSessionFailure::anonymousSignInEmpty},
       1},
      {"empty uid back",
       std::nullopt,
       {.user = AuthUser{.uid = ""}},
       SetupSessionFailed{SetupSessionFailure::anonymousSignInEmpty},
       1},
      {"unreachable",
       std::nullopt,
       {.hangs = true},
       SetupSessionFailed{SetupSessionFailure::signInUnreachable},
       1},
  };
  // Each case is copied because running it changes the call count in its script, and `cases` is
  // const.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    VirtualTimerSource timers;
    auto resolving = resolveSetupSession(c.current, c.script.operation(), timers);
    std::optional<SetupSessionResult> result;
    // The lambda object is gone after this statement, so the coroutine takes the task and the
    // target as parameters instead of captures. A QCoro task starts at once, so the sign-in is
    // already under way when the clock moves.
    auto collect = [](QCoro::Task<SetupSessionResult> task,
                      std::optional<SetupSessionResult>& into) -> QCoro::Task<> {
      into = co_await std::move(task);
    }(std::move(resolving), result);
    // Moves the virtual clock by the whole limit of 15 seconds. The hanging sign-in times out
    // here, while the other cases must keep their result.
    timers.advance(kSetupSignInTimeout);
    runTask(std::move(collect));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(c.script.calls, c.signIns);
  }

  // An error other than the time-out must reach the caller as an exception, not as a
  // SetupSessionFailed.
  SignInScript failing{.fails = true};
  VirtualTimerSource timers;
  EXPECT_THROW(runTask(resolveSetupSession(std::nullopt, failing.operation(), timers)), AuthError);
}

struct RecordingNotifications : NotificationsReset {
  std::vector<std::optional<std::string>> resets;
  bool fails = false;
  QCoro::Task<> reset(std::optional<std::string> uid) override {
    // Recorded before the scripted failure, so a failing reset can still be checked.
    resets.push_back(uid);
    if (fails) throw std::runtime_error("push server down");
    co_return;
  }
};

TEST(ReleaseAuthSessionTest, ReleasesThePushRegistrationAndSignsOutWhateverFails) {
  test::LogCapture log;
  test::FakeAuthService auth;
  RecordingNotifications notifications;
  runTask(releaseAuthSession(auth, &notifications));
  EXPECT_EQ(notifications.resets, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(auth.signOuts, 1);
  EXPECT_TRUE(log.at(LogLevel::info).contains("[releaseAuthSession] Releasing auth session"));

  // Now both steps fail. The release must still end normally, try the sign-out after the failed
  // push teardown, and log one error for each step.
  auth.signInAs("u1");
  auth.signOutFailure = "network-request-failed";
  notifications.fails = true;
  runTask(releaseAuthSession(auth, &notifications));
  EXPECT_EQ(notifications.resets.back(), "u1");
  EXPECT_EQ(log.at(LogLevel::error),
            QStringList({"[releaseAuthSession] Push teardown failed during release",
                         "[releaseAuthSession] FirebaseAuth sign-out failed during release"}));

  runTask(releaseAuthSession(auth, nullptr));
  EXPECT_TRUE(log.at(LogLevel::warning)
                  .contains("[releaseAuthSession] NotificationsService not registered; cannot "
                            "release the push token."));
  // One sign-out for each of the three releases: the fake also counts the one that was made to
  // fail, and a missing notifications service does not prevent the last.
  EXPECT_EQ(auth.signOuts, 3);
}

}  // namespace
}  // namespace meridale
