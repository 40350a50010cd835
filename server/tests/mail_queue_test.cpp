#include <gtest/gtest.h>

#include <QTest>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "server/cloud_server.h"
#include "server/mail_queue.h"
#include "server/pg_connection.h"
#include "server/tests/cloud_server_fixture.h"
#include "server/tests/cloud_test_client.h"
#include "server/tests/postgres_fixture.h"
#include "tests/support/smtp_sink.h"

namespace meridale {
namespace {

// A server with a mail server: its mails are queued in the database and go out over SMTP.
class MailQueueTest : public testing::Test {
 protected:
  using ordered_json = nlohmann::ordered_json;

  void SetUp() override {
    m_databaseUrl = PostgresFixture::instance().createDatabase();
    CloudServer::Options options{.databaseUrl = m_databaseUrl,
                                 .signingKey = kTestSigningKey,
                                 .passwordIterations = 1000,
                                 .nowMs = [this] { return m_now; }};
    options.mail.smtpUrl = m_sink.url();
    options.mail.from = "accounts@meridale.test";
    m_server = std::make_unique<CloudServer>(std::move(options));
    m_db = std::make_unique<PgConnection>(m_databaseUrl);
  }

  std::string signUp(const std::string& email) {
    const auto answer =
        post(m_server->port(), "/v1/auth/signUp", {{"email", email}, {"password", "secret1"}});
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body.value("sessionToken", std::string());
  }

  void sendVerification(const std::string& session) {
    const auto answer =
        post(m_server->port(), "/v1/auth/sendVerification", {{"sessionToken", session}});
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
  }

  long long queued() { return m_db->exec("SELECT count(*) FROM mail_queue").integer(0, 0); }

  test::SmtpSink m_sink;
  std::string m_databaseUrl;
  qint64 m_now = 1'700'000'000'000;
  std::unique_ptr<CloudServer> m_server;
  std::unique_ptr<PgConnection> m_db;
};

TEST_F(MailQueueTest, AVerificationMailGoesOutAndLeavesTheQueue) {
  sendVerification(signUp("ann@example.org"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.mails().size() == 1; }, 20000));
  const test::SmtpSink::Mail& mail = m_sink.mails()[0];
  EXPECT_EQ(mail.from, "<accounts@meridale.test>");
  EXPECT_EQ(mail.recipients, std::vector<QByteArray>{"<ann@example.org>"});
  EXPECT_TRUE(mail.actionLink().contains("mode=verifyEmail&oobCode="));
  EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 0; }, 5000));
}

TEST_F(MailQueueTest, AMailRefusedForNowIsTriedAgainLater) {
  m_sink.setDeferring(true);
  const std::string session = signUp("ann@example.org");
  sendVerification(session);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return m_db->exec("SELECT attempts FROM mail_queue").text(0, 0) == "1"; }, 20000));
  EXPECT_EQ(m_sink.mails().size(), 0u);
  // The waiting mail's link is no use to whoever reads the database.
  const PgResult row = m_db->exec("SELECT sealed_text || sealed_html FROM mail_queue");
  EXPECT_EQ(row.text(0, 0).find("oobCode"), std::string::npos);

  // Not before its pause: a new mail's round leaves it waiting.
  m_sink.setDeferring(false);
  sendVerification(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.mails().size() == 1; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 1; }, 5000)) << "the refused one waits";
  m_now += 31'000;
  sendVerification(session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.mails().size() == 3; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return queued() == 0; }, 5000));
}

// A 5xx is the mail server's lasting word: the mail is not tried again, and the operator
// finds it in the table with why, its codes gone.
TEST_F(MailQueueTest, AMailRefusedForGoodIsGivenUpAtOnceAndKeptForTheOperator) {
  m_sink.setRefusing(true);
  sendVerification(signUp("ann@example.org"));
  const auto status = [&] {
    const PgResult row = m_db->exec("SELECT status FROM mail_queue");
    return row.rows() ? row.text(0, 0) : std::string();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() == MailQueue::kGivenUp; }, 20000)) << status();
  const PgResult row =
      m_db->exec("SELECT attempts, last_error, sealed_text || sealed_html FROM mail_queue");
  EXPECT_EQ(row.text(0, 0), "1");
  EXPECT_NE(row.text(0, 1).find("554"), std::string::npos) << row.text(0, 1);
  EXPECT_EQ(row.text(0, 2), "");
  m_sink.setRefusing(false);
  m_now += 24 * 3600'000LL;
  sendVerification(signUp("bob@example.org"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink.mails().size() == 1; }, 20000));
  QTest::qWait(300);
  EXPECT_EQ(m_sink.mails().size(), 1u) << "the mail given up on stays so";
  EXPECT_EQ(m_sink.mails()[0].recipients, std::vector<QByteArray>{"<bob@example.org>"});
}

// Takes every mail at once, each "taking" `sendMs` of the test's clock, as a slow mail server
// does.
class SlowSmtpClient : public SmtpClient {
 public:
  SlowSmtpClient(std::atomic<qint64>& now, qint64 sendMs) : m_now(now), m_sendMs(sendMs) {}
  void send(const SmtpTransfer& transfer) override {
    m_now += m_sendMs;
    QThread::msleep(5);
    std::lock_guard lock(m_mutex);
    m_sent.push_back(transfer.recipient);
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }

 private:
  std::atomic<qint64>& m_now;
  const qint64 m_sendMs;
  std::mutex m_mutex;
  std::vector<std::string> m_sent;
};

class MailQueueSendersTest : public testing::Test {
 protected:
  std::unique_ptr<MailQueue> queue(const std::string& senderId) {
    MailSettings mail;
    mail.smtpUrl = "smtp://127.0.0.1:25";
    mail.smtpClient = m_client;
    return std::make_unique<MailQueue>(
        m_db, MailQueue::Options{.mail = mail,
                                 .sealingKey = QByteArray(32, 'm'),
                                 .nowMs = [this] { return m_now.load(); },
                                 .pollInterval = std::chrono::milliseconds(10),
                                 .senderId = senderId});
  }
  static MailMessage mailTo(int n) {
    return {.to = "user" + std::to_string(n) + "@example.org", .subject = "Hello"};
  }

  PgConnection m_db{PostgresFixture::instance().createDatabase()};
  std::atomic<qint64> m_now = 1'700'000'000'000;
  // Just under the SMTP time-out (30 s) per mail.
  std::shared_ptr<SlowSmtpClient> m_client = std::make_shared<SlowSmtpClient>(m_now, 25'000);
};

// Sending a server's mails one after another outlasts any claim on all of them: another
// server on the database must still never send one of them again.
TEST_F(MailQueueSendersTest, TwoServersNeverSendOneMailTwiceHoweverSlowTheMailServer) {
  auto first = queue("first");
  constexpr int kMails = 24;
  for (int i = 0; i < kMails; ++i) first->enqueue(mailTo(i));
  auto second = queue("second");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return first->pending() == 0 && m_client->sent().size() >= size_t(kMails); }, 20000));
  QTest::qWait(100);
  std::map<std::string, int> deliveries;
  for (const auto& recipient : m_client->sent()) ++deliveries[recipient];
  EXPECT_EQ(deliveries.size(), size_t(kMails));
  for (const auto& [recipient, count] : deliveries) EXPECT_EQ(count, 1) << recipient;
}

// A server killed while it sent leaves its claim; started again under its name, it sends the
// mail at once instead of after the claim ends. Another server's claim it leaves alone.
TEST_F(MailQueueSendersTest, AServerStartedAgainSendsAtOnceWhatItWasSending) {
  {
    auto before = queue("other");
    before->enqueue(m_db, mailTo(1));
    before->enqueue(m_db, mailTo(2));
    // As a kill mid-delivery leaves them: claimed by "restarted" and by "away".
    m_db.exec(
        "UPDATE mail_queue SET claimed_by = CASE WHEN recipient LIKE 'user1%'"
        " THEN 'restarted' ELSE 'away' END, next_attempt_ms = $1",
        {std::to_string(m_now + 60'000)});
  }
  auto restarted = queue("restarted");
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_client->sent().size() == 1; }, 5000));
  EXPECT_EQ(m_client->sent()[0], "<user1@example.org>");
  QTest::qWait(100);
  EXPECT_EQ(m_client->sent().size(), 1u) << "the mail another server claimed waits for its claim";
  EXPECT_EQ(restarted->pending(), 1);
}

}  // namespace
}  // namespace meridale
