#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/auth/auth_service.h"
#include "platform/oidc/browser_sign_in.h"
#include "platform/oidc/oidc_provider_config.h"
#include "tests/support/fake_openid_provider.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

/// The code of the AuthError a task failed with, empty for success.
inline std::string authCodeOf(const std::exception_ptr& failure) {
  const auto error = failureAs<AuthError>(failure);
  return error ? error->code() : std::string();
}

/// A task's value, or the code of the AuthError it failed with.
template <typename T>
struct AuthOutcome {
  std::optional<T> value;
  std::string code;
};

/// Runs a task to its end.
template <typename T>
AuthOutcome<T> run(QCoro::Task<T> task) {
  auto outcome = outcomeOf(std::move(task));
  return {std::move(outcome.value), authCodeOf(outcome.failure)};
}

inline std::string run(QCoro::Task<void> task) { return authCodeOf(failureOf(std::move(task))); }

/// Takes the one message in `mailFolder` (a failure when there is not exactly one) and gives
/// the code of its action link; `message`, when given, receives the whole text.
inline std::string takeActionCode(const QString& mailFolder, QByteArray* message = nullptr) {
  const QStringList files = QDir(mailFolder).entryList(QDir::Files);
  EXPECT_EQ(files.size(), 1);
  if (files.isEmpty()) return {};
  QFile file(mailFolder + "/" + files.first());
  file.open(QIODevice::ReadOnly);
  const QByteArray text = file.readAll();
  file.remove();
  if (message) *message = text;
  const auto match = QRegularExpression("oobCode=([A-Za-z0-9_-]+)").match(text);
  return match.captured(1).toStdString();
}

/// One implementation of the authentication service under the contract suite: devices over
/// one account store, the mail it sends and the clock they all read.
class AuthBackend {
 public:
  virtual ~AuthBackend() = default;
  /// A service for `device`; the same name again is the same device after a relaunch.
  virtual std::unique_ptr<AuthService> makeDevice(const QString& device) = 0;
  /// The session file of `device`.
  virtual QString sessionPath(const QString& device) const = 0;
  /// Where verification and reset messages arrive.
  virtual QString mailFolder() const = 0;
  /// The key identity tokens are signed with.
  virtual QByteArray signingKey() const = 0;
  /// Fetches the page of a mailed link as a mail scanner or a link preview would (a plain
  /// GET). Nothing for a cloud whose links only the app opens.
  virtual void fetchLink(const std::string& mode, const std::string& code) {
    (void)mode;
    (void)code;
  }
};

/// The OpenID provider the devices sign in with, and the browser they open.
struct ProviderSetup {
  OidcProviderConfig google;
  BrowserSignIn::Options browser;
};

struct AuthBackendMaker {
  std::string name;
  /// A back end with its files under `root`, reading the clock `nowMs`.
  std::function<std::unique_ptr<AuthBackend>(const QString& root, std::function<qint64()> nowMs,
                                             const ProviderSetup& provider)>
      make;
};

inline std::string authBackendName(const testing::TestParamInfo<AuthBackendMaker>& info) {
  return info.param.name;
}

/// The behaviour every authentication service shares, run against each back end.
class AuthContractTest : public testing::TestWithParam<AuthBackendMaker> {
 protected:
  void SetUp() override {
    m_root = tempRoot() + "/auth-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_provider.nowMs = [this] { return m_nowMs; };
    const ProviderSetup provider{.google = {.providerId = AuthService::kGoogleProvider,
                                            .discoveryUrl = m_provider.discoveryUrl(),
                                            .clientId = FakeOpenIdProvider::kClientId},
                                 .browser = {.openUrl = m_browser.opener()}};
    m_backend = GetParam().make(
        m_root, [this] { return m_nowMs; }, provider);
    m_auth = makeAuth();
  }

  std::unique_ptr<AuthService> makeAuth(const QString& device = "device") {
    return m_backend->makeDevice(device);
  }

  int mailCount() const { return int(QDir(m_backend->mailFolder()).entryList(QDir::Files).size()); }

  // Takes the one message that arrived and gives the code of its action link.
  std::string lastActionCode() { return takeActionCode(m_backend->mailFolder()); }

  // The owner of `auth`'s address follows its verification link on that device (another
  // would end its session).
  void verifyAddress(AuthService& auth) {
    ASSERT_EQ(run(auth.sendEmailVerification()), "");
    ASSERT_EQ(run(auth.applyActionCode(lastActionCode())), "");
    ASSERT_EQ(run(auth.reload()), "");
    ASSERT_TRUE(auth.currentUser()->emailVerified);
  }

  QString m_root;
  qint64 m_nowMs = 1'700'000'000'000;
  FakeOpenIdProvider m_provider;
  FakeBrowser m_browser;
  std::unique_ptr<AuthBackend> m_backend;
  std::unique_ptr<AuthService> m_auth;
};

}  // namespace meridale::test
