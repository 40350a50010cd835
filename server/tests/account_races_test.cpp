// A way in that races a reset by mail on another connection: the reset ends it, whichever
// commits first.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "platform/cloud_rules/auth_error.h"
#include "server/account_storage.h"
#include "server/pg_connection.h"
#include "server/provider_accounts.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {
namespace {

class AccountRacesTest : public testing::Test {
 protected:
  AccountRacesTest()
      : m_url(PostgresFixture::instance().createDatabase()), m_db(m_url), m_otherDb(m_url) {}

  AccountStorage::Options options() const {
    return {.mailFolder = m_mail.path(), .passwordIterations = 1000};
  }

  // Takes the one mail and gives its code.
  std::string takeCode() {
    const QDir folder(m_mail.path());
    const QStringList names = folder.entryList(QDir::Files);
    EXPECT_EQ(names.size(), 1);
    if (names.isEmpty()) return {};
    QFile file(folder.filePath(names.first()));
    file.open(QIODevice::ReadOnly);
    const auto match = QRegularExpression("oobCode=([A-Za-z0-9_-]+)").match(file.readAll());
    file.remove();
    return match.captured(1).toStdString();
  }

  // The auth error `work` throws, empty when none.
  template <typename Work>
  static std::string codeOf(Work&& work) {
    try {
      work();
    } catch (const AuthError& error) {
      return error.code();
    }
    return {};
  }

  QTemporaryDir m_mail;
  std::string m_url;
  PgConnection m_db;
  PgConnection m_otherDb;
};

TEST_F(AccountRacesTest, AProviderLinkWaitingOnAResetIsRefused) {
  AccountStorage accounts(m_db, options());
  const auto squatter = accounts.createUser("ann@example.org", "squat-1", "198.51.100.9");
  accounts.sendEmailVerification(squatter.sessionToken, "198.51.100.9");
  accounts.applyActionCode(takeCode(), squatter.sessionToken);

  // A reset holds the row on the other connection: it has ended the sessions, not committed.
  m_otherDb.exec("BEGIN");
  m_otherDb.exec("SELECT 1 FROM users WHERE uid = $1 FOR UPDATE", {squatter.user.uid});
  m_otherDb.exec("DELETE FROM sessions WHERE uid = $1", {squatter.user.uid});
  std::thread commit([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_otherDb.exec("COMMIT");
  });
  ProviderAccounts providers(m_db, accounts, {});
  const ProviderIdentity identity{.subject = "g-mallory", .email = "mallory@example.org"};
  EXPECT_EQ(codeOf([&] { providers.link(squatter.sessionToken, "google.com", identity); }),
            "user-not-found");
  commit.join();
  EXPECT_EQ(m_db.exec("SELECT 1 FROM provider_identities").rows(), 0);
}

TEST_F(AccountRacesTest, APasswordSignInAResetOvertookStartsNoSession) {
  AccountStorage owner(m_otherDb, options());
  owner.createUser("ann@example.org", "squat-1", "203.0.113.5");
  owner.sendPasswordResetEmail("ann@example.org", "203.0.113.5");
  const std::string resetCode = takeCode();

  // The old password is checked; the owner's reset commits before the session is stored.
  AccountStorage::Options racing = options();
  bool resetDone = false;
  racing.hashing = [&](const std::function<void()>& hash) {
    hash();
    if (std::exchange(resetDone, true)) return;
    owner.confirmPasswordReset(resetCode, "owners-own-1", "203.0.113.5");
  };
  AccountStorage squatter(m_db, racing);
  EXPECT_EQ(codeOf([&] { squatter.signIn("ann@example.org", "squat-1", "198.51.100.9"); }),
            "INVALID_LOGIN_CREDENTIALS");
  ASSERT_TRUE(resetDone);
  EXPECT_EQ(m_db.exec("SELECT 1 FROM sessions").rows(), 0);
}

}  // namespace
}  // namespace meridale
