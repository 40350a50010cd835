/*
 * Runs the sign-in from the opened page to the cloud's check, against a fake provider and a fake
 * browser. The fixture's `signIn` chains `BrowserSignIn` and `ProviderTokenVerifier`, so an
 * outcome holds either the identity or the failure of whichever step ended it. Tests that need to
 * act in the middle of an attempt do so inside `openUrl`, when the listener is already up and the
 * browser has not yet been sent there. `rawGet` plays other programs that talk to the listener.
 */
#include "platform/oidc/browser_sign_in.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <set>

#include "platform/cloud_rules/auth_error.h"
#include "platform/oidc/provider_token_verifier.h"
#include "platform/oidc/tcp_peer_owner.h"
#include "tests/support/fake_openid_provider.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::FakeBrowser;
using test::FakeOpenIdProvider;

std::string codeOf(const std::exception_ptr& failure) {
  // Without an `AuthError` the result is an empty string, so an attempt that unexpectedly succeeds
  // fails the comparison with a code.
  const auto error = test::failureAs<AuthError>(failure);
  return error ? error->code() : std::string();
}

// One GET of `url` as a program would send it, from a loopback port that `onBound` learns
// before it connects; the whole answer.
QByteArray rawGet(const QUrl& url, const std::function<void(quint16)>& onBound = {}) {
  QTcpSocket socket;
  // Binding first fixes the port before the connection exists, so `onBound` can register it before
  // the listener asks who owns it.
  socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
  if (onBound) onBound(socket.localPort());
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(url.port()));
  // Leaves path and query, the form a request line takes. Qt buffers the bytes until the
  // connection is made.
  socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray answer;
  (void)QTest::qWaitFor(
      [&] {
        // The wait keeps the event loop turning, so Qt objects of this thread can serve the
        // request meanwhile. The server closing the connection marks the end of the answer; after
        // five seconds whatever came so far is returned.
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      5000);
  return answer + socket.readAll();
}

QUrl locationOf(const QByteArray& answer) {
  for (const QByteArray& line : answer.split('\n'))
    if (line.startsWith("Location: ")) return QUrl::fromEncoded(line.mid(10).trimmed());
  return {};
}

// The addresses a socket listening on `port` is bound to, as the kernel lists them.
std::vector<QByteArray> listeningAddresses(int port) {
  std::vector<QByteArray> found;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      // "0A" is the kernel's code for a listening socket. The line of column names has other text
      // in this field and drops out here.
      if (fields.size() < 4 || fields[3] != "0A") continue;
      const QList<QByteArray> local = fields[1].split(':');
      // The port is in hexadecimal: "0100007F:1F90" matches port 8080 and contributes "0100007F".
      if (local.size() == 2 && local[1].toInt(nullptr, 16) == port) found.push_back(local[0]);
    }
  }
  return found;
}

// The desktop flow against the fake provider, and the cloud's check of what it hands back.
class BrowserSignInTest : public testing::Test {
 protected:
  OidcProviderConfig config() const {
    return {.providerId = "google.com",
            .discoveryUrl = provider.discoveryUrl(),
            .clientId = FakeOpenIdProvider::kClientId};
  }

  // One sign-in through the browser, checked by a cloud with its own key cache.
  test::Outcome<ProviderIdentity> signIn(
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    BrowserSignIn flow({.openUrl = browser.opener(),
                        .donePageText = [] { return QStringLiteral("Close <this> tab"); },
                        .timeout = timeout});
    return signIn(flow);
  }

  test::Outcome<ProviderIdentity> signIn(BrowserSignIn& flow) {
    // Everything comes in as a parameter because a coroutine keeps its parameters in its own
    // frame, while a lambda's captures stay in the lambda object.
    return test::outcomeOf([](BrowserSignIn& flow, OidcDirectory& directory,
                              ProviderTokenVerifier& cloud,
                              OidcProviderConfig config) -> QCoro::Task<ProviderIdentity> {
      const ProviderCredential credential = co_await flow.signIn(config, directory);
      co_return co_await cloud.verify(credential.idToken, credential.rawNonce);
    }(flow, directory, cloud, config()));
  }

  // The address the provider sends the browser back to, for the address the app opened.
  QUrl redirectFor(const QUrl& opened) const {
    // Accepts either kind of opened address: the provider's page names the redirect in its query,
    // whereas a start page already carries the listener's port.
    if (opened.port() == QUrl(provider.origin()).port())
      return QUrl(QUrlQuery(opened).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(opened.port()));
  }

  // Has to be declared before `directory` and `cloud`, whose initialisers ask it for the discovery
  // address.
  FakeOpenIdProvider provider;
  FakeBrowser browser;
  OidcDirectory directory{{.discoveryUrl = provider.discoveryUrl()}};
  // A refresh limit of 0 lets an unknown key trigger a fetch at once instead of after 30 seconds.
  ProviderTokenVerifier cloud{{.discoveryUrl = provider.discoveryUrl(),
                               .audience = FakeOpenIdProvider::kClientId,
                               .minimumKeyRefreshMs = 0}};
};

TEST_F(BrowserSignInTest, SignsInThroughTheBrowserAndAnswersItInTheAppsWords) {
  const auto outcome = signIn();
  ASSERT_TRUE(outcome.value) << test::whatOf(outcome.failure);
  EXPECT_EQ(outcome.value->subject, "g-1001");
  EXPECT_EQ(outcome.value->email, "ann@example.org");
  EXPECT_TRUE(outcome.value->emailVerified);
  EXPECT_EQ(outcome.value->displayName, "Ann");
  EXPECT_EQ(browser.opened(), 1);
  EXPECT_EQ(provider.tokenExchanges(), 1) << "the PKCE verifier matched its challenge";
  // The done text contains "<this>", so finding it escaped shows that the text is not taken as
  // markup.
  EXPECT_TRUE(browser.lastPage().contains("Close &lt;this&gt; tab")) << browser.lastPage().data();
}

TEST_F(BrowserSignInTest, FailuresEndInTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(FakeOpenIdProvider&, FakeBrowser&)> arrange;
    const char* code;
  };
  const Case cases[] = {
      {"declined at the provider", [](auto& p, auto&) { p.declines = true; },
       "web-context-canceled"},
      {"token for another app", [](auto& p, auto&) { p.audience = "someone-else"; },
       "invalid-credential"},
      {"expired token", [](auto& p, auto&) { p.tokenLifetimeS = -600; }, "invalid-credential"},
      {"no browser", [](auto&, auto& b) { b.missing = true; }, "web-context-unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The browser sends a refused answer again; let that reach the closed listener, not the
    // next attempt's, which may get the same port.
    QTest::qWait(200);
    // The settings are put back before each case arranges its own. Otherwise `declines` from the
    // first case would still be set in the second, which would end as "web-context-canceled"
    // instead of "invalid-credential".
    provider.wrongState = false;
    provider.declines = false;
    provider.audience.clear();
    provider.tokenLifetimeS = 3600;
    browser.missing = false;
    c.arrange(provider, browser);
    EXPECT_EQ(codeOf(signIn().failure), c.code);
  }
}

TEST_F(BrowserSignInTest, TheListenerIsBoundToLoopbackOnly) {
  std::vector<QByteArray> bound;
  BrowserSignIn flow({.openUrl = [&](const QUrl& opened) {
    // Read while the page is being opened, since the listener need not exist any longer once the
    // attempt is over.
    bound = listeningAddresses(redirectFor(opened).port());
    return browser.opener()(opened);
  }});
  ASSERT_TRUE(signIn(flow).value);
  EXPECT_EQ(bound, std::vector<QByteArray>{"0100007F"}) << "127.0.0.1, and nothing else";
}

TEST_F(BrowserSignInTest, TheBrowserIsGivenNoSecretOfTheAttempt) {
  QUrl opened;
  BrowserSignIn flow({.openUrl = [&](const QUrl& url) {
    opened = url;
    return browser.opener()(url);
  }});
  ASSERT_TRUE(signIn(flow).value);
  EXPECT_EQ(opened.host(), "127.0.0.1") << "every user can read a browser's command line";
  // State, nonce and PKCE challenge travel as query values of the provider's address, so an
  // address without a query carries none of them.
  EXPECT_FALSE(opened.hasQuery()) << opened.toString().toStdString();
}

TEST_F(BrowserSignInTest, AnAnswerOfAnotherAttemptIsIgnoredAndTheWaitGoesOn) {
  QByteArray stray;
  BrowserSignIn flow({.openUrl = [&](const QUrl& opened) {
    QUrl answer = redirectFor(opened);
    answer.setQuery("state=another-attempt&code=stray");
    // Sent before the browser is opened, so the stray answer certainly arrives first and the
    // genuine one has to succeed after it.
    stray = rawGet(answer);
    return browser.opener()(opened);
  }});
  const auto outcome = signIn(flow);
  ASSERT_TRUE(outcome.value) << test::whatOf(outcome.failure);
  EXPECT_TRUE(stray.startsWith("HTTP/1.1 400")) << stray.toStdString();
  // One exchange in total means the stray code was not sent to the token endpoint.
  EXPECT_EQ(provider.tokenExchanges(), 1);
}

// Another user on this computer reads the provider's address, signs in there as themselves and
// hands the code back first: the app must not take it.
TEST_F(BrowserSignInTest, AnAnswerFromAnotherUsersProgramIsRefused) {
  std::set<quint16> otherUsersPorts;
  QByteArray refused;
  BrowserSignIn flow(
      {.openUrl =
           [&](const QUrl& opened) {
             // The start page redirects to the provider, which gives the other user the full
             // address of this very attempt.
             const QUrl authorization = opened.port() == QUrl(provider.origin()).port()
                                            ? opened
                                            : locationOf(rawGet(opened));
             provider.person = {.subject = "g-mallory", .email = "mallory@example.org"};
             // This redirect carries the attempt's genuine state with the other person's code, so
             // the state check alone would let it through; the owner of the connection is what
             // gets it refused.
             const QUrl back = locationOf(rawGet(authorization));
             provider.person = {};
             refused = rawGet(back, [&](quint16 port) { otherUsersPorts.insert(port); });
             // The start page is fetched a second time here, so it must still work after the first
             // visit.
             return browser.opener()(opened);
           },
       .peerOwner = [&](const QTcpSocket& socket) -> std::optional<uint> {
         // Pretends that the registered ports belong to a different uid, as a test cannot open
         // sockets as another user. Other connections get the real lookup.
         if (otherUsersPorts.count(socket.peerPort())) return uint(::getuid()) + 1;
         return tcp_peer_owner::ownerOf(socket);
       }});
  const auto outcome = signIn(flow);
  ASSERT_TRUE(outcome.value) << test::whatOf(outcome.failure);
  EXPECT_EQ(outcome.value->subject, "g-1001") << "signed in as the other user";
  EXPECT_TRUE(refused.startsWith("HTTP/1.1 403")) << refused.toStdString();
}

TEST_F(BrowserSignInTest, TheCloudRefusesATokenItCannotTrust) {
  BrowserSignIn flow({.openUrl = browser.opener()});
  const auto credential = test::runTask(flow.signIn(config(), directory));
  // A token is header, payload and signature, joined by dots.
  const QList<QByteArray> parts = QByteArray::fromStdString(credential.idToken).split('.');
  const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
  QByteArray tampered = parts[2];
  // The swap always yields a different character. One in the middle is changed because the last
  // character of a Base64 text can hold bits that decoding drops.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string token;
    std::string nonce;
  };
  const Case cases[] = {
      {"another sign-in's nonce", credential.idToken, "another-nonce"},
      {"no nonce", credential.idToken, ""},
      {"changed signature", (parts[0] + "." + parts[1] + "." + tampered).toStdString(),
       credential.rawNonce},
      {"unsigned",
       (QByteArray(R"({"alg":"none","kid":"key-1"})").toBase64(b64) + "." + parts[1] + ".")
           .toStdString(),
       credential.rawNonce},
      {"not a JWT", "garbage", credential.rawNonce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codeOf(test::failureOf(cloud.verify(c.token, c.nonce))), "invalid-credential");
  }
  // The untouched token still passes, so the refusals above come from what each case changed.
  EXPECT_TRUE(test::outcomeOf(cloud.verify(credential.idToken, credential.rawNonce)).value);
}

TEST_F(BrowserSignInTest, AClosedBrowserEndsAtTheTimeOut) {
  browser.closesBeforeFinishing = true;
  // The browser stops before it finishes, so the short limit of 300 ms is what ends the attempt.
  EXPECT_EQ(codeOf(signIn(std::chrono::milliseconds(300)).failure), "timeout");
  EXPECT_EQ(provider.tokenExchanges(), 0);
}

TEST_F(BrowserSignInTest, CancellingEndsTheWaitAndFreesTheListener) {
  browser.closesBeforeFinishing = true;
  BrowserSignIn flow({.openUrl = browser.opener()});
  // Cancels once the page is open, whatever the machine's speed.
  QTimer poll;
  // Fires during the event loop that `failureOf` runs below, while the attempt is waiting for the
  // browser.
  QObject::connect(&poll, &QTimer::timeout, &flow, [&] {
    if (browser.opened() == 0) return;
    poll.stop();
    flow.cancel();
  });
  poll.start(10);
  EXPECT_EQ(codeOf(test::failureOf(flow.signIn(config(), directory))), "web-context-canceled");
  // The provider's page of the cancelled attempt may still be loading.
  ASSERT_TRUE(QTest::qWaitFor([&] { return browser.idle(); }, 10000));
  browser.closesBeforeFinishing = false;
  EXPECT_TRUE(signIn().value) << "a later attempt works";
}

TEST_F(BrowserSignInTest, ACancelWhileTheProviderIsLookedUpOpensNoBrowser) {
  // A directory with nothing cached has to ask the provider, which leaves the attempt suspended
  // there when `cancel` is called.
  OidcDirectory unfetched{{.discoveryUrl = provider.discoveryUrl()}};
  BrowserSignIn flow({.openUrl = browser.opener()});
  // A QCoro task starts running when it is created, so the attempt is already under way although
  // nothing awaits it yet.
  auto attempt = flow.signIn(config(), unfetched);
  flow.cancel();
  EXPECT_EQ(codeOf(test::failureOf(std::move(attempt))), "web-context-canceled");
  EXPECT_EQ(browser.opened(), 0);
}

TEST_F(BrowserSignInTest, AnUnknownKeyIsFetchedAgainUntilTheProviderPublishesIt) {
  ASSERT_TRUE(signIn().value);
  const int fetches = provider.keyFetches();
  provider.rotateKey(false);
  // The cached set lacks the new key, so the verifier refreshes once, still does not find it and
  // gives up: one extra fetch.
  EXPECT_EQ(codeOf(signIn().failure), "invalid-credential") << "a key nobody publishes";
  EXPECT_EQ(provider.keyFetches(), fetches + 1) << "fetched once more for the unknown key";
  provider.publishSigningKey();
  // The cached set is still the old one, so this sign-in needs the second extra fetch; the one
  // after it finds the key in the cache.
  ASSERT_TRUE(signIn().value) << "the rotated key, once published";
  EXPECT_EQ(provider.keyFetches(), fetches + 2);
  ASSERT_TRUE(signIn().value);
  EXPECT_EQ(provider.keyFetches(), fetches + 2) << "kept for their lifetime";
}

TEST_F(BrowserSignInTest, WithoutAClientIdNothingOpens) {
  BrowserSignIn flow({.openUrl = browser.opener()});
  OidcProviderConfig unconfigured = config();
  unconfigured.clientId.clear();
  // Checking the count as well shows that the missing client identifier is noticed before a page
  // is opened.
  EXPECT_EQ(codeOf(test::failureOf(flow.signIn(unconfigured, directory))), "unavailable");
  EXPECT_EQ(browser.opened(), 0);
}

}  // namespace
}  // namespace meridale
