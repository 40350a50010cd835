#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace meridale::test {

/// An OpenID Connect provider on loopback for tests: discovery document, an authorization
/// page that answers at once with a code by redirect (no person to ask), a token endpoint that
/// checks the PKCE verifier, and its keys (JWKS). Its RSA keys are made per run. The fields
/// below say who signs in and which faults to show.
class FakeOpenIdProvider {
 public:
  struct Person {
    std::string subject = "g-1001";
    std::string email = "ann@example.org";
    bool emailVerified = true;
    std::string name = "Ann";
  };

  FakeOpenIdProvider();
  ~FakeOpenIdProvider();

  QUrl discoveryUrl() const;
  QString origin() const;
  static inline const QString kClientId = QStringLiteral("meridale-test-client");

  /// Who signs in at the next authorization.
  Person person;
  /// The audience the tokens name; empty: the client id.
  std::string audience;
  /// Lifetime of the tokens, in s; negative makes them expired at issue.
  qint64 tokenLifetimeS = 3600;
  /// The redirect carries another attempt's state.
  bool wrongState = false;
  /// The person declines: the redirect carries error=access_denied.
  bool declines = false;
  /// The provider's clock, in ms since the epoch; empty means the system clock.
  std::function<qint64()> nowMs;

  /// Signs from now on with a new key, published at once or only by `publishSigningKey`.
  void rotateKey(bool publish);
  void publishSigningKey();

  int keyFetches() const { return m_keyFetches; }
  int tokenExchanges() const { return m_tokenExchanges; }

 private:
  struct Key;
  struct Grant {
    std::string challenge;
    std::string redirectUri;
    std::string nonce;
    Person person;
  };
  struct Answer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QByteArray extraHeaders;
  };
  void accept();
  Answer route(const QByteArray& method, const QUrl& url, const QByteArray& body);
  Answer authorize(const QUrl& url);
  Answer token(const QByteArray& body);
  std::string idToken(const Grant& grant) const;
  qint64 nowS() const;

  QTcpServer m_server;
  std::vector<std::unique_ptr<Key>> m_keys;
  size_t m_signing = 0;
  std::map<std::string, Grant> m_grants;
  int m_keyFetches = 0;
  int m_tokenExchanges = 0;
};

/// The system browser as tests see it: opens the authorization page, follows the provider's
/// redirect back to the app's loopback listener and keeps the page the app answered.
class FakeBrowser {
 public:
  /// Only opens the provider's page, then is closed: the app hears nothing.
  bool closesBeforeFinishing = false;
  /// Nothing can be opened at all.
  bool missing = false;

  /// The opener to give the sign-in.
  std::function<bool(const QUrl&)> opener();

  int opened() const { return m_opened; }
  /// No page is still loading.
  bool idle() const { return m_loading == 0; }
  /// The page the app's listener answered the last redirect with.
  const QByteArray& lastPage() const { return m_lastPage; }

 private:
  void follow(const QUrl& url, int hopsLeft);

  QNetworkAccessManager m_network;
  int m_opened = 0;
  int m_loading = 0;
  QByteArray m_lastPage;
};

}  // namespace meridale::test
