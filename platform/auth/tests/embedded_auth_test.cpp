#include "platform/auth/embedded_auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <chrono>
#include <latch>
#include <thread>

#include "platform/auth/id_token.h"
#include "platform/auth/sign_in_throttle.h"
#include "platform/auth/tests/auth_contract.h"
#include "platform/sqlite/sqlite_database.h"
#include "tests/support/qt_message_capture.h"

namespace meridale {
namespace {

using test::AuthContractTest;
using test::run;

// Devices over one accounts folder, each with its own session file.
class EmbeddedAuthBackend : public test::AuthBackend {
 public:
  EmbeddedAuthBackend(const QString& root, std::function<qint64()> nowMs,
                      test::ProviderSetup provider = {})
      : m_root(root), m_nowMs(std::move(nowMs)), m_provider(std::move(provider)) {}

  std::unique_ptr<AuthService> makeDevice(const QString& device) override {
    auto auth =
        std::make_unique<EmbeddedAuth>(EmbeddedAuth::Options{.serverFolder = m_root + "/server",
                                                             .sessionPath = sessionPath(device),
                                                             .passwordIterations = 1000,
                                                             .google = m_provider.google,
                                                             .browser = m_provider.browser,
                                                             .nowMs = m_nowMs});
    m_signingKey = auth->signingKey();
    m_mailFolder = auth->outboxPath();
    return auth;
  }
  QString sessionPath(const QString& device) const override {
    return m_root + "/" + device + "/session.json";
  }
  QString mailFolder() const override { return m_mailFolder; }
  QByteArray signingKey() const override { return m_signingKey; }

 private:
  QString m_root;
  std::function<qint64()> m_nowMs;
  test::ProviderSetup m_provider;
  QByteArray m_signingKey;
  QString m_mailFolder;
};

INSTANTIATE_TEST_SUITE_P(Embedded, AuthContractTest,
                         testing::Values(test::AuthBackendMaker{
                             "Embedded",
                             [](const QString& root, std::function<qint64()> nowMs,
                                const test::ProviderSetup& provider) {
                               return std::make_unique<EmbeddedAuthBackend>(root, std::move(nowMs),
                                                                            provider);
                             }}),
                         test::authBackendName);

// Another device resets the password while this one links Google: the link's checks and its
// insert are one write transaction, so it waits for the reset and then sees its session gone.
TEST_P(AuthContractTest, ALinkWaitingOnAnotherDevicesResetIsRefused) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  verifyAddress(*m_auth);
  const std::string uid = m_auth->currentUser()->uid;
  SqliteDatabase resetting(m_root + "/server/auth.sqlite",
                           [](const std::string& message) { throw std::runtime_error(message); });
  resetting.exec("BEGIN IMMEDIATE; DELETE FROM sessions;");
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    resetting.exec("COMMIT");
  });
  m_provider.person = {.subject = "g-mallory", .email = "mallory@example.org"};
  EXPECT_EQ(run(m_auth->linkWithProvider(AuthService::kGoogleProvider)).code, "user-not-found");
  commit.join();
  const auto google =
      run(makeAuth("mallory")->signInWithProvider(AuthService::kGoogleProvider)).value;
  ASSERT_TRUE(google);
  EXPECT_NE(google->user.uid, uid);
}

class EmbeddedAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = test::tempRoot() + "/auth-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_auth = makeAuth();
  }

  std::unique_ptr<EmbeddedAuth> makeAuth(const QString& device = "device") {
    EmbeddedAuth::Options options;
    options.serverFolder = m_root + "/server";
    options.sessionPath = m_root + "/" + device + "/session.json";
    options.passwordIterations = 1000;
    options.nowMs = [this] { return m_nowMs; };
    return std::make_unique<EmbeddedAuth>(options);
  }

  // Takes the one message from the outbox and gives the code of its action link.
  std::string lastActionCode() { return test::takeActionCode(m_auth->outboxPath()); }

  QString m_root;
  qint64 m_nowMs = 1'700'000'000'000;
  std::unique_ptr<EmbeddedAuth> m_auth;
};

TEST_F(EmbeddedAuthTest, WithoutAConfiguredKeyOneIsGeneratedOwnerOnly) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  const auto token = run(m_auth->getIdToken()).value;
  ASSERT_TRUE(token);
  EXPECT_TRUE(IdToken::verify(*token, m_auth->signingKey(), m_nowMs / 1000));
  const QFile key(m_root + "/server/token_signing.key");
  ASSERT_TRUE(key.exists()) << "no key configured: one is generated";
  EXPECT_EQ(key.permissions() &
                ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
}

TEST_F(EmbeddedAuthTest, ProcessesStartingAtOnceShareOneSigningKey) {
  // The accounts database exists already, only the key file is missing.
  EmbeddedAuth::Options options;
  options.serverFolder = m_root + "/shared";
  options.sessionPath = m_root + "/setup/session.json";
  options.signingKey = "configured";
  EmbeddedAuth{options};
  options.signingKey.clear();

  // Each thread plays one process of the installation starting up.
  constexpr int kStarts = 8;
  std::vector<QByteArray> keys(kStarts);
  std::latch ready(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.emplace_back([&, i, options]() mutable {
      options.sessionPath = m_root + QString("/start-%1/session.json").arg(i);
      ready.arrive_and_wait();
      try {
        keys[i] = EmbeddedAuth(options).signingKey();
      } catch (const AuthError& error) {
        keys[i] = QByteArray::fromStdString(error.code());
      }
    });
  for (auto& start : starts) start.join();
  EXPECT_GE(keys[0].size(), 32);
  for (const QByteArray& key : keys) EXPECT_EQ(key, keys[0]);
}

TEST_F(EmbeddedAuthTest, ASessionEndedOnAnotherDeviceSignsThisOneOut) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  const std::string uid = m_auth->currentUser()->uid;
  EXPECT_EQ(m_auth->sessionUid(), uid);
  QSignalSpy changes(m_auth.get(), &AuthService::authStateChanged);

  auto owner = makeAuth("owner");
  EXPECT_EQ(run(owner->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_EQ(run(owner->confirmPasswordReset(lastActionCode(), "newsecret")), "");
  EXPECT_EQ(m_auth->sessionUid(), std::nullopt) << "checked at once, not remembered";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_auth->currentUser(); }, 1000));
  EXPECT_EQ(changes.count(), 1);

  // Deleting the account on another device ends this device's session too.
  ASSERT_TRUE(run(m_auth->signInWithEmailAndPassword("ann@example.org", "newsecret")).value);
  ASSERT_TRUE(run(owner->signInWithEmailAndPassword("ann@example.org", "newsecret")).value);
  EXPECT_TRUE(m_auth->accountExists(uid));
  ASSERT_EQ(run(owner->deleteUser()), "");
  EXPECT_FALSE(m_auth->accountExists(uid)) << "seen at once, also by this device";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_auth->currentUser(); }, 1000));
}

TEST_F(EmbeddedAuthTest, ATokenHasOneValidText) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  const std::string token = *run(m_auth->getIdToken()).value;
  const qint64 nowS = m_nowMs / 1000;
  ASSERT_TRUE(IdToken::verify(token, m_auth->signingKey(), nowS));
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=+/. ";
  for (size_t i = 0; i < token.size(); ++i)
    for (const char c : alphabet) {
      if (c == token[i]) continue;
      std::string altered = token;
      altered[i] = c;
      ASSERT_FALSE(IdToken::verify(altered, m_auth->signingKey(), nowS))
          << "position " << i << " as '" << c << "'";
    }
  for (const char* extra : {"=", "==", " ", "\n", "A", "*"})
    EXPECT_FALSE(IdToken::verify(token + extra, m_auth->signingKey(), nowS)) << extra;
}

TEST_F(EmbeddedAuthTest, AccountFilesAreOwnerOnly) {
  const mode_t previous = ::umask(022);
  m_root += "-modes";
  m_auth = makeAuth();
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  ::umask(previous);

  auto modeOf = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
  };
  EXPECT_EQ(modeOf(m_root + "/server"), 0700);
  EXPECT_EQ(modeOf(m_auth->outboxPath()), 0700);
  QDirIterator files(m_root + "/server", QDir::Files, QDirIterator::Subdirectories);
  int checked = 0;
  while (files.hasNext()) {
    const QString path = files.next();
    EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    ++checked;
  }
  EXPECT_GE(checked, 4) << "the database, its journals, the key and a mail";
}

TEST_F(EmbeddedAuthTest, NoSecretIsStoredInTheClearOrLogged) {
  auto capture = std::make_unique<test::QtMessageCapture>();
  const std::string password = "pa55-w0rd-in-clear";
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", password)).value);
  const auto token = run(m_auth->getIdToken()).value;
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string resetCode = lastActionCode();
  QFile sessionFile(m_root + "/device/session.json");
  ASSERT_TRUE(sessionFile.open(QIODevice::ReadOnly));
  const auto session = nlohmann::json::parse(sessionFile.readAll().toStdString());
  const std::string sessionToken = session["session"];
  const QByteArray capturedLog = capture->lines().join('\n').toUtf8();
  capture.reset();

  QByteArray server;
  QDirIterator files(m_root + "/server", {"auth.sqlite*"}, QDir::Files);
  while (files.hasNext()) {
    QFile file(files.next());
    file.open(QIODevice::ReadOnly);
    server += file.readAll();
  }
  ASSERT_FALSE(server.isEmpty());
  for (const std::string& secret :
       {password, *token, resetCode, sessionToken, m_auth->signingKey().toStdString(),
        m_auth->signingKey().toBase64().toStdString()}) {
    EXPECT_FALSE(server.contains(QByteArray::fromStdString(secret))) << secret;
    EXPECT_FALSE(capturedLog.contains(QByteArray::fromStdString(secret))) << secret;
  }
}

TEST_F(EmbeddedAuthTest, AGuessingDeviceWaitsAloneAndTheCeilingHoldsOnlyStrangeDevices) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_EQ(run(m_auth->signOut()), "");
  const auto guess = [&](AuthService& device) {
    return run(device.signInWithEmailAndPassword("ann@example.org", "guess")).code;
  };

  // One wrong password an hour from one device, for a day: that device waits, the owner never.
  auto guesser = makeAuth("guesser");
  for (int hour = 0; hour < 24; ++hour) {
    if (hour > 0) m_nowMs += 3600'000;
    guess(*guesser);
  }
  EXPECT_EQ(guess(*guesser), "sign-in-locked");
  ASSERT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code, "");
  ASSERT_EQ(run(m_auth->signOut()), "");

  // Guesses spread over many devices meet the account's ceiling, which holds a device new to
  // the account, but not one that held a session of it, signed in or not.
  auto signedIn = makeAuth("signed-in");
  ASSERT_EQ(run(signedIn->signInWithEmailAndPassword("ann@example.org", "secret1")).code, "");
  m_nowMs += SignInThrottle::kAccountWindowMs;
  for (int i = 0; i < SignInThrottle::kAccountFailuresPerHour; ++i)
    EXPECT_EQ(guess(*makeAuth(QString("spread-%1").arg(i))), "INVALID_LOGIN_CREDENTIALS") << i;
  auto newDevice = makeAuth("new-device");
  EXPECT_EQ(run(newDevice->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "sign-in-locked");
  EXPECT_EQ(run(signedIn->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")), "")
      << "strangers' guesses locked the owner out of their own session";
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code, "")
      << "strangers' guesses locked the owner out of a device it signed out of";

  // A confirmed reset lifts the lock, and only the device that made it stays trusted.
  ASSERT_EQ(run(newDevice->sendPasswordResetEmail("ann@example.org")), "");
  ASSERT_EQ(run(newDevice->confirmPasswordReset(lastActionCode(), "secret2")), "");
  EXPECT_EQ(run(guesser->signInWithEmailAndPassword("ann@example.org", "secret2")).code, "");
  ASSERT_EQ(run(guesser->signOut()), "");
  m_nowMs += SignInThrottle::kAccountWindowMs;
  for (int i = 0; i < SignInThrottle::kAccountFailuresPerHour; ++i)
    guess(*makeAuth(QString("again-%1").arg(i)));
  EXPECT_EQ(run(newDevice->signInWithEmailAndPassword("ann@example.org", "secret2")).code, "");
  EXPECT_EQ(run(signedIn->signInWithEmailAndPassword("ann@example.org", "secret2")).code,
            "sign-in-locked")
      << "trust that came from the old password outlived the reset";
}

}  // namespace
}  // namespace meridale
