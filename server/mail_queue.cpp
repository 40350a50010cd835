#include "server/mail_queue.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <iostream>

#include "packages/tamsel/detached_task.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "platform/mail/mail_error.h"
#include "server/pg_connection.h"
#include "server/pg_schema.h"

namespace meridale {

namespace {

// Beyond the SMTP time-out, a claim's margin for the statements around one delivery: a
// server that died meanwhile leaves the mail to the others once its claim ends.
constexpr qint64 kClaimMarginMs = 30 * 1000;
constexpr qint64 kLongestRetryMs = 3600 * 1000;
constexpr const char* kSchemaLockKey = "7305816005";
constexpr const char* kGaveUpMessage = "meridale-cloud: gave up on mail";

}  // namespace

MailQueue::MailQueue(PgConnection& db, Options options, QObject* parent)
    : QObject(parent), m_db(db), m_options(std::move(options)), m_poll(new QTimer(this)) {
  if (m_options.senderId.empty()) m_options.senderId = AuthCrypto::randomToken().toStdString();
  PgSchema::apply(m_db, kSchemaLockKey, [](PgSchema& schema) {
    schema.unless(schema.hasTable("mail_queue"),
                  "CREATE TABLE mail_queue (id bigserial PRIMARY KEY, recipient text NOT NULL,"
                  " subject text NOT NULL, sealed_text text NOT NULL, sealed_html text NOT NULL,"
                  " attempts integer NOT NULL DEFAULT 0, next_attempt_ms bigint NOT NULL)");
    // Who is sending a mail now, whether it still waits, and why it last failed: an operator
    // reads the mails given up on here.
    schema.unless(schema.hasColumn("mail_queue", "claimed_by"),
                  "ALTER TABLE mail_queue ADD COLUMN claimed_by text");
    schema.unless(schema.hasColumn("mail_queue", "status"),
                  "ALTER TABLE mail_queue ADD COLUMN status text NOT NULL DEFAULT 'waiting'");
    schema.unless(schema.hasColumn("mail_queue", "last_error"),
                  "ALTER TABLE mail_queue ADD COLUMN last_error text");
  });
  // What this sender was sending when it stopped goes out now, not once its claims end.
  m_db.exec(
      "UPDATE mail_queue SET claimed_by = NULL, next_attempt_ms = $2"
      " WHERE claimed_by = $1 AND status = 'waiting'",
      {m_options.senderId, std::to_string(now())});
  connect(m_poll, &QTimer::timeout, this, [this] { startDetached(runRound()); });
  m_poll->start(m_options.pollInterval);
}

qint64 MailQueue::now() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void MailQueue::enqueue(const MailMessage& message) { enqueue(m_db, message); }

void MailQueue::enqueue(PgConnection& db, const MailMessage& message) {
  db.exec(
      "INSERT INTO mail_queue (recipient, subject, sealed_text, sealed_html, next_attempt_ms)"
      " VALUES ($1, $2, $3, $4, $5)",
      {message.to, message.subject, seal(message.text), seal(message.html), std::to_string(now())});
  // After the request's answer: the caller does not wait for the mail server.
  QMetaObject::invokeMethod(
      this, [this] { startDetached(runRound()); }, Qt::QueuedConnection);
}

std::string MailQueue::seal(const std::string& text) const {
  return AuthCrypto::seal(m_options.sealingKey, QByteArray::fromStdString(text))
      .toBase64()
      .toStdString();
}

std::string MailQueue::unseal(const std::string& sealed) const {
  return AuthCrypto::open(m_options.sealingKey,
                          QByteArray::fromBase64(QByteArray::fromStdString(sealed)))
      .toStdString();
}

long long MailQueue::pending() {
  return m_db.exec("SELECT count(*) FROM mail_queue WHERE status = 'waiting'").integer(0, 0);
}

QCoro::Task<> MailQueue::runRound() {
  try {
    co_await sendDue();
  } catch (const PgError& error) {
    // Each poll meets a database that is away: its log keeps to a line a minute.
    logPgError(error);
  } catch (const std::exception& error) {
    std::cerr << "meridale-cloud: the mail queue could not be read: " << error.what() << std::endl;
  }
}

void MailQueue::giveUp(const std::string& id, int attempts, const std::string& reason) {
  std::cerr << kGaveUpMessage << " " << id << " after " << attempts << " attempts: " << reason
            << std::endl;
  // The links' codes are of no use any more: only the envelope and the reason stay.
  m_db.exec(
      "UPDATE mail_queue SET status = $2, attempts = $3, last_error = $4, claimed_by = NULL,"
      " sealed_text = '', sealed_html = '' WHERE id = $1",
      {id, std::string(kGivenUp), std::to_string(attempts), reason});
}

QCoro::Task<> MailQueue::sendDue() {
  if (m_running) co_return;
  m_running = true;
  QPointer<MailQueue> self(this);
  struct Running {
    QPointer<MailQueue> queue;
    ~Running() {
      if (queue) queue->m_running = false;
    }
  } running{self};
  // One mail at a time: a claim covers one delivery, however many are due.
  const qint64 claimMs = qint64(m_options.mail.timeout.count()) + kClaimMarginMs;
  while (true) {
    const qint64 start = now();
    const PgResult claimed = m_db.exec(
        "UPDATE mail_queue SET next_attempt_ms = $2, claimed_by = $3 WHERE id = (SELECT id"
        " FROM mail_queue WHERE status = 'waiting' AND next_attempt_ms <= $1 ORDER BY id"
        " LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, recipient, subject, sealed_text,"
        " sealed_html, attempts",
        {std::to_string(start), std::to_string(start + claimMs), m_options.senderId});
    if (claimed.rows() == 0) co_return;
    const std::string id = claimed.text(0, 0);
    const int attempts = int(claimed.integer(0, 5)) + 1;
    MailMessage message{.to = claimed.text(0, 1), .subject = claimed.text(0, 2)};
    try {
      message.text = unseal(claimed.text(0, 3));
      message.html = unseal(claimed.text(0, 4));
    } catch (const std::runtime_error& error) {
      // Sealed with another key: no server on this database can send it.
      giveUp(id, attempts, std::string("it cannot be opened: ") + error.what());
      continue;
    }
    std::string failure;
    bool lasting = false;
    try {
      co_await sendMailInBackground(m_options.mail, message);
    } catch (const MailRefusedForGood& error) {
      failure = error.what();
      lasting = true;
    } catch (const MailError& error) {
      failure = error.what();
    }
    if (!self) co_return;
    if (failure.empty()) {
      m_db.exec("DELETE FROM mail_queue WHERE id = $1", {id});
      continue;
    }
    if (lasting || attempts >= m_options.maxAttempts) {
      giveUp(id, attempts, failure);
      continue;
    }
    const qint64 pause = std::min<qint64>(kLongestRetryMs, qint64(m_options.firstRetry.count())
                                                               << std::min(attempts - 1, 20));
    std::cerr << "meridale-cloud: mail " << id << " not sent (attempt " << attempts
              << "), trying again in " << pause / 1000 << " s: " << failure << std::endl;
    m_db.exec(
        "UPDATE mail_queue SET attempts = $2, next_attempt_ms = $3, claimed_by = NULL,"
        " last_error = $4 WHERE id = $1",
        {id, std::to_string(attempts), std::to_string(now() + pause), failure});
  }
}

}  // namespace meridale
