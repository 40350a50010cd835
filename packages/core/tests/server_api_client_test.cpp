/*
 * Runs ServerApiClient against an HTTP server on the loopback address and checks what it sends,
 * how it reads answers and what it throws. A test prepares the server's answer or silence, posts
 * through a client pointed at server.origin(), then looks in server.requests for what arrived. The
 * fixture's post() drives the coroutine to its end, so failures arrive as ordinary exceptions. The
 * last test works on the static address override instead and has to put it back.
 */
#include "packages/core/server_api_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

#include "packages/core/http_response_exception.h"
#include "packages/tamsel/errors.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

using test::LoopbackServer;

// Takes the token by value so that the coroutine frame holds its own copy.
QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token) { co_return token; }

// The lambda is a plain function that calls a coroutine. Were it a coroutine itself, its captured
// token would live in the lambda object, not in the frame, and could be gone before the task ends.
ServerApiClient::TokenSource tokenOf(std::optional<QString> token) {
  return [token] { return giveToken(token); };
}

// GoogleTest builds a new fixture for each test, so requests and answers never carry over. The
// server outlives the clients, which are locals of the test body.
class ServerApiClientTest : public ::testing::Test {
 protected:
  // Keeps an application-wide proxy from taking the requests meant for the loopback server.
  void SetUp() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

  // Leaving out the token gives "tok"; passing an empty optional gives a client whose source has
  // no token.
  ServerApiClient clientFor(const LoopbackServer& server, std::optional<QString> token = "tok") {
    return ServerApiClient(tokenOf(std::move(token)), {.baseAddress = server.origin()});
  }

  Json post(ServerApiClient& client, const QString& path, const Json& body = Json::object()) {
    return test::runTask(client.post(path, body));
  }

  LoopbackServer server;
};

TEST_F(ServerApiClientTest, PostsJsonWithTheBearerTokenAndReturnsTheAnswer) {
  ServerApiClient client(tokenOf("id-token"), {.baseAddress = server.origin()});
  const Json body = Json::parse(R"({"token":"Zürich","platform":"linux"})");
  EXPECT_EQ(post(client, "/notifications/register", body), Json::parse(R"({"ok":true})"));

  ASSERT_EQ(server.requests.size(), 1u);
  const LoopbackServer::Request& got = server.requests[0];
  EXPECT_EQ(got.requestLine, "POST /notifications/register?sandbox=false HTTP/1.1");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.header("Accept"), "application/json");
  EXPECT_EQ(got.header("Authorization"), "Bearer id-token");
  // dump() writes ü as UTF-8 bytes, not as an escape, and those exact bytes must arrive.
  EXPECT_EQ(got.body, QByteArray::fromStdString(body.dump()));
  EXPECT_EQ(Json::parse(got.body.toStdString()), body);
}

// Leading slashes are reduced to one, and a query in the path is dropped whole: even sandbox=true
// comes out as sandbox=false.
TEST_F(ServerApiClientTest, JoinsPathsWithOneSlashAndOnlyTheSandboxQuery) {
  ServerApiClient client = clientFor(server);
  const QString base = server.origin();
  const std::pair<const char*, const char*> cases[] = {
      {"/notifications/register", "/notifications/register?sandbox=false"},
      {"notifications/register", "/notifications/register?sandbox=false"},
      {"//notifications/register", "/notifications/register?sandbox=false"},
      {"reminders/cancel?sandbox=true&x=1", "/reminders/cancel?sandbox=false"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(client.requestAddress(path).toString(), base + expected) << path;
  }

  // Posts once as well, to show that the address really used is built by the same rules as
  // requestAddress().
  post(client, "reminders/cancel?sandbox=true");
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].requestLine, "POST /reminders/cancel?sandbox=false HTTP/1.1");
}

TEST_F(ServerApiClientTest, RefusesAMissingOrBlankTokenWithoutSending) {
  for (const std::optional<QString>& token :
       {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("   ")}) {
    ServerApiClient client = clientFor(server, token);
    try {
      post(client, "reminders/cancel");
      ADD_FAILURE() << "posted without a token";
    } catch (const BadStateError& e) {
      EXPECT_STREQ(e.what(), "Authentication token is required for this request.");
    }
  }
  // Lets pending socket events run first, so that a request sent by mistake could be recorded
  // before the check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.requests.empty());
}

// A line break in the token would end the Authorization header and start another one, so the
// client throws before it sends.
TEST_F(ServerApiClientTest, RefusesATokenThatWouldBreakTheHeaderWithoutSending) {
  ServerApiClient client = clientFor(server, QString("abc\r\nX-Injected: 1"));
  EXPECT_THROW(post(client, "reminders/cancel"), std::invalid_argument);
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.requests.empty());
}

// The reason phrase becomes the message, with "Request failed" standing in for an empty one. The
// body is decoded before it is put in the exception, so ö arrives as one character.
TEST_F(ServerApiClientTest, MapsAnswersOutsideTheSuccessRange) {
  struct Case {
    QByteArray response;
    int status;
    QString message;
    QString body;
  };
  const Case cases[] = {
      {LoopbackServer::answer(404, "Not Found", "text/plain", "no such route"), 404, "Not Found",
       "no such route"},
      {LoopbackServer::answer(500, "", "application/json", R"({"error":"ö"})"), 500,
       "Request failed", QString::fromUtf8(R"({"error":"ö"})")},
  };
  for (const Case& c : cases) {
    server.response = c.response;
    ServerApiClient client = clientFor(server);
    try {
      post(client, "reminders/cancel");
      ADD_FAILURE() << c.status << " was taken as success";
    } catch (const HttpResponseException& e) {
      EXPECT_EQ(e.statusCode(), c.status);
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.body(), c.body);
    }
  }
}

// A known charset parameter decides, quoted or not. Without one, JSON is read as UTF-8 and other
// types as Latin-1, as is an empty type. In UTF-8 ü is the two bytes C3 BC, which Latin-1 reads as
// "Ã¼". The koi8-r case shows the Latin-1 reading even for JSON.
TEST_F(ServerApiClientTest, DecodesTheBodyByItsContentType) {
  const QByteArray utf8 = QString::fromUtf8(R"({"name":"Zürich"})").toUtf8();
  // Here ü is the single byte FC, which is not valid UTF-8, so these cases pass only if the
  // charset is honoured.
  const QByteArray latin1 = QString::fromUtf8(R"({"name":"Zürich"})").toLatin1();
  struct Case {
    QByteArray contentType;
    QByteArray body;
    const char* name;
  };
  const Case cases[] = {
      {"application/json", utf8, "Zürich"},
      {"text/plain", utf8, "ZÃ¼rich"},
      {"", utf8, "ZÃ¼rich"},
      {"application/json; charset=ISO-8859-1", latin1, "Zürich"},
      {"text/plain; charset=\"utf-8\"", utf8, "Zürich"},
      {"application/json; charset=latin1", latin1, "Zürich"},
      {"application/json; charset=koi8-r", utf8, "ZÃ¼rich"},
  };
  ServerApiClient client = clientFor(server);
  for (const Case& c : cases) {
    server.response = LoopbackServer::answer(200, "OK", c.contentType, c.body);
    EXPECT_EQ(post(client, "x")["name"], c.name) << c.contentType.constData();
  }
}

// A success status is not enough: an empty body fails in the parser, and an array parses but is
// refused for its type.
TEST_F(ServerApiClientTest, FailsOnSuccessAnswersThatAreNotAJsonObject) {
  ServerApiClient client = clientFor(server);
  server.response = LoopbackServer::answer(204, "No Content", "", "");
  EXPECT_THROW(post(client, "x"), nlohmann::json::parse_error);
  server.response = LoopbackServer::answer(200, "OK", "application/json", "[]");
  EXPECT_THROW(post(client, "x"), nlohmann::json::type_error);
  // nlohmann's exceptions do not derive from std::runtime_error, so this failure and the next come
  // from decoding the bytes, not from the parser. FF occurs nowhere in UTF-8, and C3 BC lies
  // outside ASCII.
  server.response = LoopbackServer::answer(200, "OK", "application/json", "{\"a\":\"\xff\"}");
  EXPECT_THROW(post(client, "x"), std::runtime_error);
  server.response =
      LoopbackServer::answer(200, "OK", "text/plain; charset=us-ascii", "{\"a\":\"\xc3\xbc\"}");
  EXPECT_THROW(post(client, "x"), std::runtime_error);
}

TEST_F(ServerApiClientTest, TimesOutWhenTheServerNeverAnswers) {
  server.silent = true;
  // The one real wait of these tests: the time-out itself, kept short.
  ServerApiClient client(tokenOf("tok"), {.baseAddress = server.origin(),
                                          .transferTimeout = std::chrono::milliseconds(200)});
  try {
    post(client, "x");
    ADD_FAILURE() << "an unanswered request completed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), ServerApiClient::kTimedOut);
  }
  // The request did arrive, so the time ran out while waiting for the answer, not while
  // connecting.
  EXPECT_EQ(server.requests.size(), 1u);
}

// A 307 asks for the same POST to be repeated at the new address, which would hand the bearer
// token to another server. The client reports it like other answers outside the success range.
TEST_F(ServerApiClientTest, NeverFollowsARedirectWithTheToken) {
  // A second server stands at the redirect's target, so a followed redirect would leave a trace
  // there.
  LoopbackServer elsewhere;
  server.response = LoopbackServer::answer(
      307, "Temporary Redirect", "", "", "Location: " + elsewhere.origin().toUtf8() + "/steal\r\n");
  ServerApiClient client = clientFor(server);
  try {
    post(client, "reminders/cancel");
    ADD_FAILURE() << "the redirect was followed";
  } catch (const HttpResponseException& e) {
    EXPECT_EQ(e.statusCode(), 307);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_TRUE(elsewhere.requests.empty());
}

// Plain http is refused for a remote host, though the other tests use it on loopback. A base
// address with a query is refused too, and an empty one has its own error.
TEST_F(ServerApiClientTest, RefusesUnconfiguredOrInsecureAddressesWithoutSending) {
  struct Case {
    const char* address;
    const char* error;
  };
  const Case cases[] = {
      {"", ServerApiClient::kNotConfigured},
      {"http://example.com", ServerApiClient::kInsecureAddress},
      {"ftp://example.com", ServerApiClient::kInsecureAddress},
      {"https://example.com/api?x=1", ServerApiClient::kInsecureAddress},
      {"not an address", ServerApiClient::kInsecureAddress},
  };
  for (const Case& c : cases) {
    // Built outside the try block: the constructor accepts a bad address, and the refusal comes
    // with the post.
    ServerApiClient client(tokenOf("tok"), {.baseAddress = c.address});
    try {
      post(client, "x");
      ADD_FAILURE() << c.address << " was accepted";
    } catch (const BadStateError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.address;
    }
  }
  ServerApiClient secure(tokenOf("tok"), {.baseAddress = "https://api.example.com/"});
  EXPECT_EQ(secure.requestAddress("/a").toString(), "https://api.example.com/a?sandbox=false");
  // A path in the base address is kept, and its trailing slash does not double the one of the
  // request path.
  ServerApiClient under(tokenOf("tok"), {.baseAddress = "https://example.com/v1/app/"});
  EXPECT_EQ(under.requestAddress("/reminders/cancel").toString(),
            "https://example.com/v1/app/reminders/cancel?sandbox=false");
}

TEST_F(ServerApiClientTest, ReportsTransportFailuresAsTheyAre) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  // Listening and closing again yields a port number that was free a moment ago, so the connection
  // should be refused.
  closed.close();
  ServerApiClient client(tokenOf("tok"),
                         {.baseAddress = QStringLiteral("http://127.0.0.1:%1").arg(port)});
  try {
    post(client, "x");
    ADD_FAILURE() << "posted to a closed port";
  } catch (const HttpResponseException&) {
    ADD_FAILURE() << "a refused connection was taken for an answer";
  } catch (const std::runtime_error& e) {
    // A refused connection must stay distinguishable from a time-out.
    EXPECT_STRNE(e.what(), ServerApiClient::kTimedOut);
  }
}

TEST_F(ServerApiClientTest, DisposeEndsRequestsInFlight) {
  server.silent = true;
  ServerApiClient client = clientFor(server);
  // A QCoro task starts running when it is called, so the request is already under way when
  // dispose() comes. The silent server keeps it open, so only dispose() can end it this soon.
  QCoro::Task<Json> inFlight = client.post("x", Json::object());
  client.dispose();
  EXPECT_THROW(test::runTask(std::move(inFlight)), std::runtime_error);
}

TEST_F(ServerApiClientTest, FailsAfterDispose) {
  ServerApiClient client = clientFor(server);
  client.dispose();
  EXPECT_THROW(post(client, "x"), BadStateError);
  EXPECT_TRUE(server.requests.empty());
}

}  // namespace
}  // namespace meridale

namespace meridale {
namespace {

// The override is static and would reach later tests, hence the reset at the end. The checks are
// EXPECTs, so a failed one does not skip it.
TEST(ServerApiClientOverrideTest, TheEmbeddedServersOriginWinsOverTheSetting) {
  const QString configured = ServerApiClient::configuredBaseAddress();
  ServerApiClient::setBaseAddressOverride("http://127.0.0.1:45678");
  EXPECT_EQ(ServerApiClient::deploymentBaseAddress(), "http://127.0.0.1:45678");
  EXPECT_EQ(ServerApiClient::configuredBaseAddress(), configured);
  // A lambda may be the coroutine itself here because it captures nothing.
  ServerApiClient client([]() -> QCoro::Task<std::optional<QString>> { co_return "t"; });
  EXPECT_EQ(client.requestAddress("notifications/register").toString(),
            "http://127.0.0.1:45678/notifications/register?sandbox=false");
  // An empty override brings the configured address back.
  ServerApiClient::setBaseAddressOverride({});
  EXPECT_EQ(ServerApiClient::deploymentBaseAddress(), configured);
}

}  // namespace
}  // namespace meridale
