#include "platform/oidc/browser_sign_in.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/cloud_rules/auth_error.h"
#include "platform/oidc/provider_token_verifier.h"
#include "tests/support/fake_openid_provider.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::FakeBrowser;
using test::FakeOpenIdProvider;

std::string codeOf(const std::exception_ptr& failure) {
  const auto error = test::failureAs<AuthError>(failure);
  return error ? error->code() : std::string();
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
    return test::outcomeOf([](BrowserSignIn& flow, OidcDirectory& directory,
                              ProviderTokenVerifier& cloud,
                              OidcProviderConfig config) -> QCoro::Task<ProviderIdentity> {
      const ProviderCredential credential = co_await flow.signIn(config, directory);
      co_return co_await cloud.verify(credential.idToken, credential.rawNonce);
    }(flow, directory, cloud, config()));
  }

  FakeOpenIdProvider provider;
  FakeBrowser browser;
  OidcDirectory directory{{.discoveryUrl = provider.discoveryUrl()}};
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
  EXPECT_TRUE(browser.lastPage().contains("Close &lt;this&gt; tab")) << browser.lastPage().data();
}

TEST_F(BrowserSignInTest, FailuresEndInTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(FakeOpenIdProvider&, FakeBrowser&)> arrange;
    const char* code;
  };
  const Case cases[] = {
      {"answer of another attempt", [](auto& p, auto&) { p.wrongState = true; },
       "invalid-credential"},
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
    provider.wrongState = false;
    provider.declines = false;
    provider.audience.clear();
    provider.tokenLifetimeS = 3600;
    browser.missing = false;
    c.arrange(provider, browser);
    EXPECT_EQ(codeOf(signIn().failure), c.code);
  }
}

TEST_F(BrowserSignInTest, TheCloudRefusesATokenItCannotTrust) {
  BrowserSignIn flow({.openUrl = browser.opener()});
  const auto credential = test::runTask(flow.signIn(config(), directory));
  const QList<QByteArray> parts = QByteArray::fromStdString(credential.idToken).split('.');
  const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
  QByteArray tampered = parts[2];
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
  EXPECT_TRUE(test::outcomeOf(cloud.verify(credential.idToken, credential.rawNonce)).value);
}

TEST_F(BrowserSignInTest, AClosedBrowserEndsAtTheTimeOut) {
  browser.closesBeforeFinishing = true;
  EXPECT_EQ(codeOf(signIn(std::chrono::milliseconds(300)).failure), "timeout");
  EXPECT_EQ(provider.tokenExchanges(), 0);
}

TEST_F(BrowserSignInTest, CancellingEndsTheWaitAndFreesTheListener) {
  browser.closesBeforeFinishing = true;
  BrowserSignIn flow({.openUrl = browser.opener()});
  // Cancels once the page is open, whatever the machine's speed.
  QTimer poll;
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
  OidcDirectory unfetched{{.discoveryUrl = provider.discoveryUrl()}};
  BrowserSignIn flow({.openUrl = browser.opener()});
  auto attempt = flow.signIn(config(), unfetched);
  flow.cancel();
  EXPECT_EQ(codeOf(test::failureOf(std::move(attempt))), "web-context-canceled");
  EXPECT_EQ(browser.opened(), 0);
}

TEST_F(BrowserSignInTest, AnUnknownKeyIsFetchedAgainUntilTheProviderPublishesIt) {
  ASSERT_TRUE(signIn().value);
  const int fetches = provider.keyFetches();
  provider.rotateKey(false);
  EXPECT_EQ(codeOf(signIn().failure), "invalid-credential") << "a key nobody publishes";
  EXPECT_EQ(provider.keyFetches(), fetches + 1) << "fetched once more for the unknown key";
  provider.publishSigningKey();
  ASSERT_TRUE(signIn().value) << "the rotated key, once published";
  EXPECT_EQ(provider.keyFetches(), fetches + 2);
  ASSERT_TRUE(signIn().value);
  EXPECT_EQ(provider.keyFetches(), fetches + 2) << "kept for their lifetime";
}

TEST_F(BrowserSignInTest, WithoutAClientIdNothingOpens) {
  BrowserSignIn flow({.openUrl = browser.opener()});
  OidcProviderConfig unconfigured = config();
  unconfigured.clientId.clear();
  EXPECT_EQ(codeOf(test::failureOf(flow.signIn(unconfigured, directory))), "unavailable");
  EXPECT_EQ(browser.opened(), 0);
}

}  // namespace
}  // namespace meridale
