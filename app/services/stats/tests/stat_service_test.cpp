/*
 * Runs the recorders against a loopback HTTP server and a probing analytics sink, so one action
 * can be checked on both sides: the exact body posted and the event stored. The fixture builds a
 * new server, sink and authentication for each test and connects them through init. It disposes
 * the service afterwards, because the service's static state outlives the fixture. The tests read
 * the server's requests, the sink's events or the captured log once runTask has finished the
 * recorder.
 */
#include "app/services/stats/stat_service.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "app/services/stats/screen_views.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/auth/embedded_auth.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;
using test::LoopbackServer;
using test::runTask;

// Counts identifier changes and can fail every event.
class ProbeAnalytics : public EmbeddedAnalytics {
 public:
  // Counts before passing the call on, so setting the same id again counts too; the subscription
  // test relies on that.
  QCoro::Task<> setUserId(std::optional<std::string> id) override {
    ++userIdCalls;
    co_await EmbeddedAnalytics::setUserId(std::move(id));
  }
  // As this is a coroutine, the exception reaches the service at its co_await, inside the try
  // block there.
  QCoro::Task<> logEvent(std::string name, AnalyticsParams params) override {
    if (failEvents) throw std::runtime_error("sink down");
    co_await EmbeddedAnalytics::logEvent(std::move(name), std::move(params));
  }
  int userIdCalls = 0;
  bool failEvents = false;
};

class StatServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this a proxy configured on the machine could take the requests meant for the
    // loopback server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    m_auth = std::make_unique<EmbeddedAuth>(
        EmbeddedAuth::Options{.serverFolder = m_dir.path() + "/cloud",
                              .sessionPath = m_dir.path() + "/session.json",
                              .signingKey = "test-key",
                              .passwordIterations = 1000});
    init(m_server.origin() + "/logStat");
  }
  // Runs while m_auth still exists, since the members are destroyed only after TearDown. The
  // subscription is thus ended before its source goes away.
  void TearDown() override { StatService::dispose(); }

  // The fixed package has version 1.4.0 and no installer store, which is where "1.4.0" and "none"
  // in the expected values come from. A test may call this again to replace the endpoint set by
  // SetUp.
  void init(QString endpoint) {
    runTask(StatService::init(*m_auth,
                              {.endpoint = endpoint, .analytics = m_analytics, .packageInfo = [] {
                                 return PackageInfo{"meridale", "1.4.0", "88", std::nullopt};
                               }}));
  }

  std::vector<Json> bodies() const {
    std::vector<Json> out;
    for (const auto& request : m_server.requests)
      out.push_back(Json::parse(request.body.toStdString()));
    return out;
  }

  // Returns the first event of that name, or null if there is none. The pointer leads into the
  // sink's list, so use it before more events are logged.
  const AnalyticsEvent* event(const std::string& name) const {
    for (const auto& e : m_analytics->events())
      if (e.name == name) return &e;
    return nullptr;
  }

  test::LogCapture m_log;
  // Declared before m_auth and therefore destroyed after it, so the folder exists for as long as
  // the authentication that keeps its files there.
  QTemporaryDir m_dir;
  LoopbackServer m_server;
  std::shared_ptr<ProbeAnalytics> m_analytics = std::make_shared<ProbeAnalytics>();
  std::unique_ptr<EmbeddedAuth> m_auth;
};

// Absent fields and an empty object must give the same body, without a "fields" key. Bodies are
// compared as text, so key order counts as well. All three calls still log an event, hence the
// three events at the end.
TEST_F(StatServiceTest, PostsTheLabelAndOnlyNonEmptyFields) {
  struct Case {
    std::optional<StatFields> fields;
    const char* body;
  };
  const std::vector<Case> cases = {
      {std::nullopt, R"({"label":"x"})"},
      {StatFields::object(), R"({"label":"x"})"},
      {StatFields{{"a", true}}, R"({"label":"x","fields":{"a":true}})"},
  };
  for (const Case& c : cases) runTask(StatService::postStat("x", c.fields));
  ASSERT_EQ(m_server.requests.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].body);
    EXPECT_EQ(m_server.requests[i].requestLine, "POST /logStat HTTP/1.1");
    EXPECT_EQ(m_server.requests[i].header("Content-Type"), "application/json");
    EXPECT_EQ(m_server.requests[i].body.toStdString(), cases[i].body);
  }
  EXPECT_EQ(m_analytics->events().size(), 3u);
}

TEST_F(StatServiceTest, DefaultsOverwriteWhatACallerGives) {
  const Json params = StatService::getDefaultAnalyticsParams(
      Json{{"version", "0.0.1"}, {"platform", "macOS"}, {"mine", 1}});
  EXPECT_EQ(params, Json::parse(R"({"version":"1.4.0","platform":"linux","mine":1,
                                    "installer_store":"none","distribution_channel":"firebase"})"));
  // The defaults are merged into the event only, so the event has version 1.4.0 while the posted
  // fields keep the caller's 0.0.1.
  runTask(StatService::postStat("x", StatFields{{"version", "0.0.1"}}));
  ASSERT_NE(event("x"), nullptr);
  EXPECT_EQ(event("x")->params["version"], "1.4.0");
  // The sink's own defaults from init agree.
  EXPECT_EQ(m_analytics->userProperties(),
            Json::parse(R"({"platform":"linux","distribution_channel":"firebase",
                            "installer_store":"none"})"));
}

// Each row is one recorder call, with the exact body it must post and the last event it must log.
// Event parameters are checked as a subset: the row's keys and "platform" must match, and others
// may be present.
TEST_F(StatServiceTest, RecordersPostTheirStatisticAndTheirEvent) {
  struct Case {
    const char* name;
    // Stored as a function so the recorder starts inside the loop, after the requests have been
    // cleared.
    std::function<QCoro::Task<>()> record;
    const char* body;
    const char* event;
    Json eventParams;  // beyond the defaults
  };
  const std::vector<Case> cases = {
      {"sign-in default",
       [] { return StatService::logSignedIn(); },
       R"({"label":"signed_in"})",
       "login",
       {{"method", "password"}}},
      {"sign-in anonymous",
       [] { return StatService::logSignedIn("anonymous"); },
       R"({"label":"signed_in"})",
       "login",
       {{"method", "anonymous"}}},
      {"edit keeps location out",
       [] { return StatService::logEntityEdited(std::nullopt, true, false, true); },
       R"({"label":"entity_edited","fields":{"with_name":true,"with_icon":true,"with_icon_color":false}})",
       "entity_edited",
       {{"with_name", true}, {"with_icon", true}, {"with_icon_color", false}}},
      {"edit with location",
       [] { return StatService::logEntityEdited("coordinates", false, false, false); },
       R"({"label":"entity_edited","fields":{"with_name":false,"with_icon":false,"with_icon_color":false,"location_type":"coordinates"}})",
       "entity_edited",
       {{"location_type", "coordinates"}}},
      {"tray",
       [] { return StatService::logSystemTrayToggle(true, false); },
       R"({"label":"system_tray_disabled","fields":{"from_system_tray_page":true,"setting_value":"disabled"}})",
       "system_tray_disabled",
       {{"setting_value", "disabled"}}},
      {"share",
       [] {
         // The two tag names are joined into the single item id "work,family", which has to appear
         // in the body and in the event alike.
         return StatService::logShare(ShareContentType::bulkTagCardImage,
                                      shareItemIdOfTags({"work", "family"}), ShareMethod::copy);
       },
       R"({"label":"share","fields":{"content_type":"bulk_tag_card_image","item_id":"work,family","method":"copy"}})",
       "share",
       {{"item_id", "work,family"}}},
      {"screen view",
       [] {
         const ScreenView view = *screenViewOf("SignInPage");
         return StatService::logScreenView(std::string(view.screenClass),
                                           std::string(view.screenName));
       },
       R"({"label":"screen_view","fields":{"screen_class":"SignInPage","screen_name":"Sign in"}})",
       "screen_view",
       {{"screen_name", "Sign in"}}},
      {"slider",
       [] { return StatService::logMySliderSlid(); },
       R"({"label":"my_slider_slid"})",
       "select_content",
       {{"item_id", "my_slider"}, {"interaction_type", "self"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes requests[0] this row's own post, so the count of one holds for every row.
    m_server.requests.clear();
    // Two rows in succession end in "login". Comparing the count shows that the last event is new
    // and not left from the row before.
    const size_t before = m_analytics->events().size();
    runTask(c.record());
    ASSERT_EQ(m_server.requests.size(), 1u);
    EXPECT_EQ(m_server.requests[0].body.toStdString(), c.body);
    // The last event is the one to check because the slider recorder logs two: its own label
    // first, then "select_content".
    const AnalyticsEvent& last = m_analytics->events().back();
    EXPECT_GT(m_analytics->events().size(), before);
    EXPECT_EQ(last.name, c.event);
    EXPECT_EQ(last.params["platform"], "linux");
    for (const auto& [key, value] : c.eventParams.items())
      EXPECT_EQ(last.params[key], value) << key;
  }
  // Predefined events replace the statistic's own name.
  EXPECT_EQ(event("signed_in"), nullptr);
}

// Covers both routes: postStat catches the sink's exception before it posts, and logAppOpen posts
// before logPredefined meets the exception. One request from each makes two.
TEST_F(StatServiceTest, AThrowingSinkStillLetsThePostThrough) {
  m_analytics->failEvents = true;
  runTask(StatService::postStat("x"));
  runTask(StatService::logAppOpen());
  EXPECT_EQ(m_server.requests.size(), 2u);
}

TEST_F(StatServiceTest, NoEndpointSendsNothing) {
  // An empty QString replaces the endpoint from SetUp; the analytics side is unchanged, so the
  // event is still expected.
  init({});
  runTask(StatService::postStat("x"));
  EXPECT_TRUE(m_server.requests.empty());
  EXPECT_NE(event("x"), nullptr);
}

TEST_F(StatServiceTest, AnUnreachableOrPlainEndpointLogsThreeDebugLines) {
  // Listening briefly gets a free port from the system. After close() nothing accepts there, so
  // the connection is refused and no HTTP status arrives.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  for (const QString& endpoint : {QStringLiteral("http://127.0.0.1:%1/logStat").arg(port),
                                  QStringLiteral("http://stats.example/logStat")}) {
    SCOPED_TRACE(endpoint.toStdString());
    init(endpoint);
    // Cleared after init, so that only entries written by the post are counted.
    m_log.entries.clear();
    runTask(StatService::postStat("lost"));
    // The summary, the reason and the stack trace. The reason's wording differs between the two
    // endpoints, so it is only required not to be empty.
    ASSERT_EQ(m_log.entries.size(), 3u);
    EXPECT_EQ(m_log.entries[0].message, "Failed to post stat to cloud function");
    EXPECT_EQ(m_log.entries[0].level, LogLevel::debug);
    EXPECT_FALSE(m_log.entries[1].message.empty());
  }
  EXPECT_NE(event("lost"), nullptr);
}

// Qt reports a 500 answer as a reply error, but the reply also has a status code, which the
// service takes as delivered.
TEST_F(StatServiceTest, AnErrorStatusGoesUnnoticed) {
  m_server.response = LoopbackServer::answer(500, "Internal Server Error", "text/plain", "no");
  m_log.entries.clear();
  runTask(StatService::postStat("x"));
  EXPECT_EQ(m_server.requests.size(), 1u);
  EXPECT_TRUE(m_log.entries.empty());
}

// SetUp has already called init once, so the call below is the second. If both subscriptions were
// alive, one sign-in would raise the count by two.
TEST_F(StatServiceTest, InitTwiceKeepsOneAuthSubscription) {
  init(m_server.origin() + "/logStat");
  QTest::qWait(20);  // the first states arrive from the event loop
  QTest::qWait(10);
  // The baseline is taken after the waits, so the calls for the initial states are not mistaken
  // for the sign-in.
  const int settled = m_analytics->userIdCalls;
  const AuthUser user = runTask(m_auth->signInAnonymously());
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_analytics->userId() == user.uid; }));
  // Gives a duplicate call time to arrive; without the wait the count could be read too early and
  // pass.
  QTest::qWait(10);
  EXPECT_EQ(m_analytics->userIdCalls, settled + 1);
  runTask(m_auth->signOut());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_analytics->userId().has_value(); }));
}

}  // namespace
}  // namespace meridale
