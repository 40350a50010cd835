/*
 * Checks the notifications service and its token registration rules without a device, a server or
 * real time. The fixture builds the service over a scripted messaging fake, a virtual clock and a
 * post function that records what it is sent, then hands it to a locator. Tests mostly act through
 * the registration check or reset, move the clock by hand, and judge the outcome by the recorded
 * posts, the stored token record and the captured logs. Tests of interrupted registrations hold a
 * gate closed, sign the user out meanwhile, then open the gate.
 */
#include "app/services/notifications/notifications_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>

#include "packages/tamsel/completer.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// 24 × 60 × 60 × 1000 milliseconds.
constexpr std::int64_t kDayMs = 86'400'000;
// The service's clock reads this plus the virtual time elapsed, so a registration made before any
// advance is stamped with exactly this value.
constexpr std::int64_t kClockStartMs = 1'800'000'000'000;
const std::string kDeviceToken = "device-token-abcdefghij";

// Messaging with scripted answers: Apple tokens in turn, then the token or its errors.
class FakeMessaging : public MessagingService {
 public:
  bool isSupported() const override { return true; }
  QCoro::Task<MessagingNotificationSettings> getNotificationSettings() override {
    co_return MessagingNotificationSettings{status};
  }
  QCoro::Task<MessagingNotificationSettings> requestPermission() override {
    ++permissionRequests;
    co_return MessagingNotificationSettings{status};
  }
  QCoro::Task<std::optional<std::string>> getToken() override {
    ++tokenReads;
    // Each queued error answers one call before the token is given: with two queued, the third
    // read is the first to succeed.
    if (!tokenErrors.empty()) {
      const std::string code = tokenErrors.front();
      tokenErrors.pop_front();
      throw MessagingError(code, "no token yet");
    }
    // A copy: QCoro moves from what co_return names.
    std::optional<std::string> answer = token;
    co_return answer;
  }
  QCoro::Task<std::optional<std::string>> getAPNSToken() override {
    ++apnsReads;
    // Tested before the gate, so a withheld token answers at once and the caller's own retry
    // timing is what the test measures.
    if (withholdApns) co_return std::nullopt;
    // Passes straight through unless a test has swapped in a gate that is not yet complete.
    co_await apnsGate.future();
    co_return std::string("apns-synthetic");
  }
  QCoro::Task<> deleteToken() override {
    ++deletions;
    co_return;
  }
  QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override { co_return std::nullopt; }
  void onBackgroundMessage(BackgroundHandler) override {}

  AuthorizationStatus status = AuthorizationStatus::authorized;
  std::optional<std::string> token = kDeviceToken;
  std::deque<std::string> tokenErrors;
  bool withholdApns = false;
  // Starts completed, so that tests which don't care about the Apple wait are not held up by it.
  Completer<void> apnsGate = [] {
    Completer<void> open;
    open.complete();
    return open;
  }();
  int apnsReads = 0;
  int tokenReads = 0;
  int deletions = 0;
  int permissionRequests = 0;
};

struct Posted {
  QString path;
  ordered_json body;
};

// Owns everything the service is given by pointer or through a captured this, and drives it in
// virtual time.
struct NotificationsServiceTest : ::testing::Test {
  NotificationsServiceTest() {
    // Storage is reached through one shared instance, so what was open before is closed to let
    // init start on this test's own folder.
    VellStorage::close();
    test::runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences.json"))));
    auto owned = std::make_unique<NotificationsService>(NotificationsService::Dependencies{
        .messaging = &messaging,
        .currentUid = [this] { return uid; },
        .post = [this](QString path, ordered_json body) { return post(path, std::move(body)); },
        .timers = &timers,
        .nowMs = [this] { return kClockStartMs + timers.now().count(); },
        .deviceInfo =
            [] {
              return ordered_json{{"os", "linux"}};
            }});
    // Ownership moves to the locator on the next line; this raw pointer stays usable while the
    // locator keeps the service.
    service = owned.get();
    locator.registerSingleton(std::move(owned));
  }
  // The body runs before the members are destroyed, so storage is closed while its temporary
  // folder still exists.
  ~NotificationsServiceTest() override { VellStorage::close(); }

  QCoro::Task<ordered_json> post(QString path, ordered_json body) {
    // Recorded before the gate, so a request that is still waiting for its answer already counts
    // in registrations().
    posts.push_back({path, body});
    // The flag is read once per call: clearing it lets later posts through while an earlier one
    // stays held until the gate completes.
    if (holdRequests) co_await requestGate.future();
    co_return ordered_json{{"reassigned", false}};
  }
  std::vector<RegisteredFcmToken> record() {
    return test::runTask(NotificationsService::readRegisteredTokens());
  }
  void storeRecord(const std::string& json) {
    test::runTask(
        VellStorage::instance().setString("registered_fcm_tokens", QString::fromStdString(json)));
  }
  int registrations() const {
    return int(std::count_if(posts.begin(), posts.end(),
                             [](const Posted& p) { return p.path == "notifications/register"; }));
  }
  // Runs the registration check to its end, as when the app returns to the foreground.
  void resume() { test::runTask(checkPermissionsAndRegisterForNotifications(locator)); }

  QTemporaryDir dir{test::tempRoot() + "/notifications-XXXXXX"};
  test::LogCapture logs{false};
  FakeMessaging messaging;
  VirtualTimerSource timers;
  std::optional<std::string> uid = "user-1";
  std::vector<Posted> posts;
  bool holdRequests = false;
  Completer<void> requestGate;
  // Declared after the fake, the clock and the uid, and so destroyed before them, because the
  // service it owns refers to them.
  ServiceLocator locator;
  NotificationsService* service = nullptr;
};

// The age must lie from 0 up to but not including a day: 86,399,999 ms is current, 86,400,000 ms
// is not, and neither is -1, a stamp later than now.
TEST(TokenRegistrationTest, CurrentForLessThanADayForTheSameUser) {
  const std::vector<RegisteredFcmToken> record = {{"t", "u", kClockStartMs}};
  const struct {
    const char* name;
    std::int64_t ageMs;
    const char* uid;
    bool current;
  } cases[] = {{"just made", 0, "u", true},
               {"a millisecond short of a day", kDayMs - 1, "u", true},
               {"a day old", kDayMs, "u", false},
               {"dated in the future", -1, "u", false},
               {"another user", 10, "v", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isTokenRegistrationCurrent(kClockStartMs + c.ageMs, record, "t", c.uid), c.current);
  }
  EXPECT_FALSE(isTokenRegistrationCurrent(kClockStartMs, record, "other", "u"));
}

// The registration began in epoch 1 for user a. A changed epoch outranks a changed user, so epoch
// 2 gives tornDown whether the user is a, b or nobody; the user is what decides while the epoch
// still matches.
TEST(TokenRegistrationTest, VerdictNamesWhatChanged) {
  using V = TokenRegistrationVerdict;
  const struct {
    int currentEpoch;
    std::optional<std::string> currentUid;
    V verdict;
  } cases[] = {
      {1, "a", V::proceed},           {2, "a", V::tornDown},           {2, "b", V::tornDown},
      {2, std::nullopt, V::tornDown}, {1, std::nullopt, V::signedOut}, {1, "b", V::accountChanged}};
  for (const auto& c : cases) {
    EXPECT_EQ(evaluateTokenRegistration(1, "a", c.currentEpoch, c.currentUid), c.verdict)
        << toString(c.verdict);
  }
  EXPECT_EQ(toString(V::tornDown), "TokenRegistrationVerdict.tornDown");
}

// An entry whose token is not a text is skipped by itself, and a missing updatedAt reads as 0. An
// updatedAt of the wrong type, or text that is not JSON, empties the whole record instead.
TEST_F(NotificationsServiceTest, ReadsTheRecordEntryByEntry) {
  storeRecord(
      R"([{"token":1,"uid":"u"},{"token":"a","uid":"u"},{"token":"b","uid":"u","updatedAt":5}])");
  EXPECT_EQ(record(), (std::vector<RegisteredFcmToken>{{"a", "u", 0}, {"b", "u", 5}}));
  storeRecord(R"([{"token":"a","uid":"u","updatedAt":"yesterday"}])");
  EXPECT_TRUE(record().empty());
  EXPECT_TRUE(logs.contains("[FCM] Could not read registered token record"));
  storeRecord("not json");
  EXPECT_TRUE(record().empty());
}

TEST_F(NotificationsServiceTest, RegistersOnResumeOncePerDay) {
  resume();
  EXPECT_EQ(registrations(), 1);
  // ordered_json keeps insertion order, so begin() is the first field the service wrote.
  ASSERT_EQ(posts[0].body.begin().key(), "token");
  EXPECT_EQ(posts[0].body["token"], kDeviceToken);
  EXPECT_EQ(posts[0].body["apnsToken"], "apns-synthetic");
  EXPECT_TRUE(posts[0].body["installId"].is_string());
  EXPECT_EQ(record(), (std::vector<RegisteredFcmToken>{{kDeviceToken, "user-1", kClockStartMs}}));

  timers.advance(std::chrono::milliseconds(kDayMs - 1));
  resume();
  EXPECT_EQ(registrations(), 1) << "current for a day";
  EXPECT_TRUE(logs.contains(
      "[checkPermissionsAndRegisterForNotifications] FCM token already registered for this "
      "user; skipping the write."));
  // Brings the age to exactly 86,400,000 ms, the first moment at which the entry is no longer
  // current.
  timers.advance(1ms);
  resume();
  EXPECT_EQ(registrations(), 2);
  ASSERT_EQ(record().size(), 1u) << "the same token replaces its entry";
  EXPECT_EQ(record()[0].updatedAt, kClockStartMs + kDayMs);

  // The full device token must not reach the logs, neither in the messages nor in the data
  // attached to the registering entry.
  for (const QString& line : logs.messages()) {
    EXPECT_FALSE(line.contains(QString::fromStdString(kDeviceToken))) << line.toStdString();
  }
  for (const QString& data : logs.dataOf("[FCM] Registering token")) {
    EXPECT_FALSE(data.contains(QString::fromStdString(kDeviceToken))) << data.toStdString();
  }
}

// The token was recorded for another user, so the entry is not current and the device registers
// again. Its old entry at the front is removed and the new one appended, which leaves "other"
// first.
TEST_F(NotificationsServiceTest, ARegisteredTokenMovesToTheEnd) {
  storeRecord(R"([{"token":"device-token-abcdefghij","uid":"old","updatedAt":1},)"
              R"({"token":"other","uid":"user-1","updatedAt":2}])");
  resume();
  const auto entries = record();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].token, "other");
  EXPECT_EQ(entries[1], (RegisteredFcmToken{kDeviceToken, "user-1", kClockStartMs}));
}

TEST_F(NotificationsServiceTest, WaitsForTheAppleTokenThenGivesUp) {
  messaging.withholdApns = true;
  auto retrieval = service->retrieveFcmToken();
  // The first read needs no advance, since the coroutine runs until it first has to wait. Five
  // reads fall before 5750 ms and the sixth exactly on it.
  timers.advance(5749ms);
  EXPECT_EQ(messaging.apnsReads, 5);
  timers.advance(1ms);
  EXPECT_EQ(messaging.apnsReads, 6);
  // Finishes without a further advance, so no timed wait follows the sixth read.
  const auto [token, apns] = test::runTask(std::move(retrieval));
  EXPECT_EQ(token, std::nullopt);
  EXPECT_EQ(apns, std::nullopt);
  EXPECT_TRUE(logs.contains("[FCM] APNS token never arrived; skipping registration this time."));
  // Without an Apple token the messaging token is not even asked for.
  EXPECT_EQ(messaging.tokenReads, 0);
}

// Three reads are allowed. Two errors leave the third to succeed within 750 ms, while three errors
// use them up and yield no token.
TEST_F(NotificationsServiceTest, RetriesTheTokenWhileTheAppleTokenIsNotSet) {
  messaging.tokenErrors = {"apns-token-not-set", "apns-token-not-set"};
  auto retrieval = service->retrieveFcmToken();
  timers.advance(750ms);
  const auto [token, apns] = test::runTask(std::move(retrieval));
  EXPECT_EQ(token, kDeviceToken);
  EXPECT_EQ(messaging.tokenReads, 3);

  messaging.tokenErrors = {"apns-token-not-set", "apns-token-not-set", "apns-token-not-set"};
  auto failing = service->retrieveFcmToken();
  timers.advance(750ms);
  EXPECT_EQ(test::runTask(std::move(failing)).first, std::nullopt);
  // Attempts count from 0, so attempt 2 is the third read. The list has a single entry: failures
  // that are followed by a retry are not logged under this message.
  EXPECT_EQ(logs.dataOf("[FCM] Could not read FCM token"),
            QStringList{R"({"code":"apns-token-not-set","attempt":2})"});
}

TEST_F(NotificationsServiceTest, ASignOutDuringTheAppleWaitAbandonsTheRegistration) {
  // Replaces the open gate with an incomplete one, so the check below stops inside getAPNSToken.
  messaging.apnsGate = {};
  auto check = checkPermissionsAndRegisterForNotifications(locator);
  // uid stays "user-1" throughout, so it is the epoch raised by reset, not a missing user, that
  // makes the check give up.
  test::runTask(service->reset("user-1"));
  messaging.apnsGate.complete();
  test::runTask(std::move(check));
  EXPECT_TRUE(logs.contains("[FCM] Abandoning token registration: tornDown"));
  EXPECT_EQ(registrations(), 0);
}

// The register request is already under way when the user signs out, so it can't be withheld. Once
// it returns, the last word to the server must be an unregister for that token, with nothing
// recorded locally.
TEST_F(NotificationsServiceTest, ASignOutDuringTheRequestLeavesNoBinding) {
  holdRequests = true;
  auto check = checkPermissionsAndRegisterForNotifications(locator);
  ASSERT_EQ(registrations(), 1);
  // Later posts must not wait on the gate, which opens only after reset has finished; the register
  // request already waiting stays held.
  holdRequests = false;
  test::runTask(service->reset("user-1"));
  uid.reset();
  requestGate.complete();
  test::runTask(std::move(check));
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().path, "notifications/unregister");
  EXPECT_EQ(posts.back().body, (ordered_json{{"tokens", {kDeviceToken}}}));
  EXPECT_TRUE(record().empty());
  EXPECT_FALSE(logs.contains("[FCM] Token registered."));
}

// Releases tokens recorded for other users too, and names a repeated token once: entries a, b, a
// are sent as a, b.
TEST_F(NotificationsServiceTest, ResetReleasesEveryRecordedTokenAndTheDeviceToken) {
  storeRecord(R"([{"token":"a","uid":"user-1","updatedAt":1},{"token":"b","uid":"someone-else",)"
              R"("updatedAt":2},{"token":"a","uid":"user-2","updatedAt":3}])");
  // The count is not tied to this fixture's service and earlier tests may have raised it, so the
  // test compares it with its value beforehand.
  const int before = resetEpoch();
  test::runTask(service->reset("user-1"));
  EXPECT_EQ(resetEpoch(), before + 1);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "notifications/unregister");
  EXPECT_EQ(posts[0].body, (ordered_json{{"tokens", {"a", "b"}}}));
  EXPECT_EQ(messaging.deletions, 1);
  EXPECT_TRUE(record().empty());

  storeRecord(R"([{"token":"a","uid":"user-1","updatedAt":1}])");
  // With no user there is no post, yet the device token is deleted and the local record cleared
  // all the same.
  test::runTask(service->reset(std::nullopt));
  EXPECT_EQ(posts.size(), 1u) << "no user: nothing sent";
  EXPECT_EQ(messaging.deletions, 2);
  EXPECT_TRUE(record().empty());
  EXPECT_TRUE(logs.contains("[FCM] No uid for teardown; releasing the device token only."));
}

// Undetermined and denied permission lead to neither a prompt nor a post. Provisional permission
// prompts once, and registration goes ahead although the fake's answer is still provisional.
TEST_F(NotificationsServiceTest, RegistersNothingWithoutPermissionAndAsksWhenProvisional) {
  for (const auto status : {AuthorizationStatus::notDetermined, AuthorizationStatus::denied}) {
    messaging.status = status;
    resume();
  }
  EXPECT_EQ(registrations(), 0);
  EXPECT_EQ(messaging.permissionRequests, 0);
  messaging.status = AuthorizationStatus::provisional;
  resume();
  EXPECT_EQ(messaging.permissionRequests, 1);
  EXPECT_EQ(registrations(), 1);
  uid.reset();
  // Ages the earlier registration past its day, so that the missing user is what stops the post
  // and not a record that is still current.
  timers.advance(std::chrono::milliseconds(kDayMs));
  resume();
  EXPECT_EQ(registrations(), 1) << "nobody signed in";
}

TEST(DeviceInfoTest, DescribesThisLinuxComputer) {
  const ordered_json info = NotificationsService::getDeviceInfo();
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  // The comparison covers order as well as names, since ordered_json iterates in insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"os", "id", "name", "model", "arch", "version"}));
  EXPECT_EQ(info["os"], "linux");
}

}  // namespace
}  // namespace meridale
