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
#include <latch>
#include <thread>

#include "platform/auth/id_token.h"
#include "platform/auth/sign_in_throttle.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// The code of the AuthError a task failed with, empty for success.
std::string codeOf(const std::exception_ptr& failure) {
  const auto error = test::failureAs<AuthError>(failure);
  return error ? error->code() : std::string();
}

// Runs a task to its end; gives its value, or the code of the AuthError it failed with.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::string code;
};

template <typename T>
Outcome<T> run(QCoro::Task<T> task) {
  auto outcome = test::outcomeOf(std::move(task));
  return {std::move(outcome.value), codeOf(outcome.failure)};
}

std::string run(QCoro::Task<void> task) { return codeOf(test::failureOf(std::move(task))); }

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
  std::string lastActionCode() {
    const QStringList files = QDir(m_auth->outboxPath()).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 1);
    if (files.isEmpty()) return {};
    QFile file(m_auth->outboxPath() + "/" + files.first());
    file.open(QIODevice::ReadOnly);
    const QByteArray message = file.readAll();
    file.remove();
    const auto match = QRegularExpression("oobCode=([A-Za-z0-9_-]+)").match(message);
    return match.captured(1).toStdString();
  }

  QString m_root;
  qint64 m_nowMs = 1'700'000'000'000;
  std::unique_ptr<EmbeddedAuth> m_auth;
};

TEST_F(EmbeddedAuthTest, AnonymousSessionPersistsAcrossLaunchesUntilSignOut) {
  std::vector<std::optional<AuthUser>> states;
  QObject context;
  m_auth->subscribeAuthState(&context, [&](const auto& user) { states.push_back(user); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return states.size() == 1; }, 1000));
  EXPECT_FALSE(states[0]) << "the current state comes first";

  const auto user = run(m_auth->signInAnonymously()).value;
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->isAnonymous);
  EXPECT_TRUE(user->providerIds.empty());
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1]->uid, user->uid);

  m_auth = makeAuth();
  ASSERT_TRUE(m_auth->currentUser());
  EXPECT_EQ(m_auth->currentUser()->uid, user->uid);
  EXPECT_FALSE(makeAuth("other-device")->currentUser()) << "sessions are per device";

  EXPECT_EQ(run(m_auth->signOut()), "");
  EXPECT_FALSE(m_auth->currentUser());
  EXPECT_FALSE(makeAuth()->currentUser());
}

TEST_F(EmbeddedAuthTest, EmailAndPasswordErrors) {
  const auto created = run(m_auth->createUserWithEmailAndPassword("Ann@Example.org", "secret1"));
  ASSERT_TRUE(created.value);
  EXPECT_TRUE(created.value->isNewUser);
  EXPECT_EQ(created.value->user.email, "ann@example.org");
  EXPECT_EQ(created.value->user.providerIds, std::vector<std::string>{"password"});
  EXPECT_FALSE(created.value->user.emailVerified);

  struct Case {
    const char* email;
    const char* password;
    bool signUp;
    const char* code;
  };
  const Case cases[] = {
      {"not-an-address", "secret1", true, "invalid-email"},
      {"bob@example.org", "short", true, "weak-password"},
      {"ann@example.org", "secret1", true, "email-already-in-use"},
      {"nobody@example.org", "secret1", false, "INVALID_LOGIN_CREDENTIALS"},
      {"ann@example.org", "secret2", false, "INVALID_LOGIN_CREDENTIALS"},
      {"ANN@example.org", "secret1", false, ""},
  };
  for (const auto& c : cases) {
    const auto outcome = c.signUp ? run(m_auth->createUserWithEmailAndPassword(c.email, c.password))
                                  : run(m_auth->signInWithEmailAndPassword(c.email, c.password));
    EXPECT_EQ(outcome.code, c.code) << c.email << " " << c.password;
  }
  EXPECT_EQ(run(m_auth->signInWithProvider(AuthService::kGoogleProvider)).code, "unavailable");
  EXPECT_EQ(run(m_auth->linkWithProvider(AuthService::kGoogleProvider)).code, "unavailable");
}

TEST_F(EmbeddedAuthTest, VerificationAndResetGoThroughTheOutbox) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
  const std::string verifyCode = lastActionCode();
  ASSERT_FALSE(verifyCode.empty());

  // Another device follows the link; this one sees it after a reload.
  auto other = makeAuth("mail-reader");
  EXPECT_EQ(run(other->applyActionCode(verifyCode)), "");
  EXPECT_EQ(run(other->applyActionCode(verifyCode)), "invalid-action-code");
  EXPECT_FALSE(m_auth->currentUser()->emailVerified);
  EXPECT_EQ(run(m_auth->reload()), "");
  EXPECT_TRUE(m_auth->currentUser()->emailVerified);

  const auto outboxSize = [&] { return QDir(m_auth->outboxPath()).entryList(QDir::Files).size(); };
  const auto before = outboxSize();
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("nobody@example.org")), "");
  EXPECT_EQ(outboxSize(), before) << "an unknown address gets no message";
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_EQ(outboxSize(), before + 1);
  const std::string resetCode = lastActionCode();
  EXPECT_EQ(run(m_auth->confirmPasswordReset(resetCode, "x")), "weak-password");
  EXPECT_EQ(run(m_auth->confirmPasswordReset(resetCode, "newsecret")), "");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "newsecret")).code, "");

  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  m_nowMs += 2 * 3600 * 1000;
  EXPECT_EQ(run(m_auth->confirmPasswordReset(lastActionCode(), "later1")), "expired-action-code");
}

TEST_F(EmbeddedAuthTest, LinkingKeepsTheAnonymousUid) {
  const auto anonymous = run(m_auth->signInAnonymously()).value;
  ASSERT_TRUE(anonymous);
  const auto linked = run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).value;
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->uid, anonymous->uid);
  EXPECT_FALSE(linked->isAnonymous);
  EXPECT_EQ(linked->providerIds, std::vector<std::string>{"password"});
  EXPECT_EQ(run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).code,
            "provider-already-linked");

  const auto unlinked = run(m_auth->unlink("password")).value;
  ASSERT_TRUE(unlinked);
  EXPECT_TRUE(unlinked->providerIds.empty());
  EXPECT_EQ(run(m_auth->unlink("password")).code, "no-such-provider");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "INVALID_LOGIN_CREDENTIALS");
}

TEST_F(EmbeddedAuthTest, DeletionNeedsARecentSignIn) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("bob@example.org", "secret2")).value);
  m_nowMs += 301 * 1000;
  EXPECT_EQ(run(m_auth->deleteUser()), "requires-recent-login");
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")),
            "user-mismatch");
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("bob@example.org", "wrong1")),
            "wrong-password");
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("bob@example.org", "secret2")), "");
  EXPECT_EQ(run(m_auth->deleteUser()), "");
  EXPECT_FALSE(m_auth->currentUser());
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("bob@example.org", "secret2")).code,
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(m_auth->deleteUser()), "no-current-user");
}

// The check answers what a deletion would, at the limit's either side, and deletes nothing; an
// anonymous account has no sign-in to repeat and is never refused.
TEST_F(EmbeddedAuthTest, TheDeletionCheckAnswersLikeTheDeletion) {
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "no-current-user");
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  m_nowMs += 299 * 1000;
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "");
  m_nowMs += 2 * 1000;
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "requires-recent-login");
  EXPECT_EQ(run(m_auth->deleteUser()), "requires-recent-login");
  EXPECT_TRUE(m_auth->currentUser()) << "the check deleted nothing";
  EXPECT_EQ(run(m_auth->signOut()), "");

  ASSERT_TRUE(run(m_auth->signInAnonymously()).value);
  m_nowMs += 3600 * 1000;
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "");
  EXPECT_EQ(run(m_auth->deleteUser()), "");
  EXPECT_FALSE(m_auth->currentUser());
}

TEST_F(EmbeddedAuthTest, IdentityTokensAreSignedAndExpire) {
  EXPECT_EQ(run(m_auth->getIdToken()).code, "no-current-user");
  const auto user = run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value;
  const auto token = run(m_auth->getIdToken()).value;
  ASSERT_TRUE(token);
  const auto claims = IdToken::verify(*token, m_auth->signingKey(), m_nowMs / 1000);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["user_id"], user->user.uid);
  EXPECT_EQ((*claims)["email"], "ann@example.org");
  EXPECT_FALSE(IdToken::verify(*token, m_auth->signingKey(), m_nowMs / 1000 + 3600));
  EXPECT_EQ(run(m_auth->getIdToken()).value, token) << "cached while fresh";
  m_nowMs += 1000;
  EXPECT_NE(run(m_auth->getIdToken(true)).value, token);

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

TEST_F(EmbeddedAuthTest, APasswordResetEndsTheOtherSessionsOfTheAccount) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  // Someone who knows the old password is signed in on another device.
  auto intruder = makeAuth("intruder");
  ASSERT_TRUE(run(intruder->signInWithEmailAndPassword("ann@example.org", "secret1")).value);

  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_EQ(run(m_auth->confirmPasswordReset(lastActionCode(), "newsecret")), "");
  EXPECT_FALSE(m_auth->currentUser()) << "this device signs in again with the new password too";

  EXPECT_EQ(run(intruder->reload()), "user-not-found") << "the old session still works";
  intruder.reset();
  EXPECT_FALSE(makeAuth("intruder")->currentUser()) << "the old session is restored at launch";
}

TEST_F(EmbeddedAuthTest, NoFreshTokenForAnAccountDeletedOnAnotherDevice) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_TRUE(run(m_auth->getIdToken()).value);
  const std::string uid = m_auth->currentUser()->uid;
  auto other = makeAuth("other");
  ASSERT_TRUE(run(other->signInWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_TRUE(m_auth->accountExists(uid));
  ASSERT_EQ(run(other->deleteUser()), "");
  EXPECT_FALSE(m_auth->accountExists(uid)) << "seen at once, also by this device";

  // Past the cached token's lifetime, this device asks for a new one.
  m_nowMs += 3600 * 1000;
  const auto token = run(m_auth->getIdToken());
  EXPECT_FALSE(token.value && IdToken::verify(*token.value, m_auth->signingKey(), m_nowMs / 1000))
      << "a valid token was signed for a deleted account";
}

TEST_F(EmbeddedAuthTest, AnUnlinkedPasswordCannotComeBackThroughAReset) {
  ASSERT_TRUE(run(m_auth->signInAnonymously()).value);
  ASSERT_TRUE(run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_TRUE(run(m_auth->unlink("password")).value);
  ASSERT_EQ(run(m_auth->signOut()), "");

  // Whoever reads the old mailbox asks for a reset of the unlinked address: it reads as sent,
  // like any address, but no message carries a code.
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_TRUE(QDir(m_auth->outboxPath()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "INVALID_LOGIN_CREDENTIALS");
}

TEST_F(EmbeddedAuthTest, AResetCodeSentBeforeAnUnlinkRestoresNoPassword) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string code = lastActionCode();
  ASSERT_TRUE(run(m_auth->unlink("password")).value);

  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_TRUE(QDir(m_auth->outboxPath()).entryList(QDir::Files).isEmpty())
      << "no message for an account without a password";
  EXPECT_EQ(run(m_auth->confirmPasswordReset(code, "takeover1")), "invalid-action-code")
      << "the unlink voided the code";
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "takeover1")).code,
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_TRUE(m_auth->currentUser()) << "a refused reset ends no session";
}

TEST_F(EmbeddedAuthTest, AResetCodeOfAFormerAddressResetsNothing) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("old@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("old@example.org")), "");
  const std::string formerCode = lastActionCode();
  // The owner moves the account to a new address.
  ASSERT_TRUE(run(m_auth->unlink("password")).value);
  ASSERT_TRUE(run(m_auth->linkWithEmailAndPassword("new@example.org", "secret2")).value);

  EXPECT_EQ(run(makeAuth("old-mailbox")->confirmPasswordReset(formerCode, "takeover1")),
            "invalid-action-code");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("new@example.org", "takeover1")).code,
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("new@example.org", "secret2")).code, "");
}

TEST_F(EmbeddedAuthTest, OnlyTheNewestResetCodeIsLiveAndMailsAreLimited) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string first = lastActionCode();
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string second = lastActionCode();
  EXPECT_EQ(run(m_auth->confirmPasswordReset(first, "newsecret")), "invalid-action-code");
  EXPECT_EQ(run(m_auth->confirmPasswordReset(second, "newsecret")), "");

  for (int sent = 2; sent < SignInThrottle::kResetMailsPerHour; ++sent) {
    EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "") << sent;
    lastActionCode();
  }
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ANN@example.org")), "too-many-requests");
  m_nowMs += 3600 * 1000;
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
}

TEST_F(EmbeddedAuthTest, WrongPasswordsInARowBackOff) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_EQ(run(m_auth->signOut()), "");
  // Another device guesses; the count is the account's, not the device's.
  auto guesser = makeAuth("guesser");
  for (int i = 0; i < SignInThrottle::kFreeFailures; ++i)
    EXPECT_EQ(run(guesser->signInWithEmailAndPassword("ann@example.org", "guess1")).code,
              "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(guesser->signInWithEmailAndPassword("ann@example.org", "guess2")).code,
            "too-many-requests");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "too-many-requests");

  // An unknown address backs off alike, so the wait tells nothing about accounts.
  for (int i = 0; i < SignInThrottle::kFreeFailures; ++i)
    EXPECT_EQ(run(guesser->signInWithEmailAndPassword("nobody@example.org", "guess1")).code,
              "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(guesser->signInWithEmailAndPassword("nobody@example.org", "guess2")).code,
            "too-many-requests");

  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code, "");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "guess3")).code,
            "INVALID_LOGIN_CREDENTIALS")
      << "a right password starts the count again";

  // Re-authentication counts into the same back-off, which doubles with each wrong try.
  for (int i = 1; i < SignInThrottle::kFreeFailures; ++i)
    run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "guess4"));
  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "guess5")),
            "wrong-password");
  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")),
            "too-many-requests");
  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")), "");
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
  ASSERT_EQ(run(owner->deleteUser()), "");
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

QByteArray capturedLog;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
  capturedLog += message.toUtf8() + "\n";
}

TEST_F(EmbeddedAuthTest, NoSecretIsStoredInTheClearOrLogged) {
  capturedLog.clear();
  const auto previous = qInstallMessageHandler(captureLog);
  const std::string password = "pa55-w0rd-in-clear";
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", password)).value);
  const auto token = run(m_auth->getIdToken()).value;
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string resetCode = lastActionCode();
  QFile sessionFile(m_root + "/device/session.json");
  ASSERT_TRUE(sessionFile.open(QIODevice::ReadOnly));
  const auto session = nlohmann::json::parse(sessionFile.readAll().toStdString());
  const std::string sessionToken = session["session"];
  qInstallMessageHandler(previous);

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

}  // namespace
}  // namespace meridale
