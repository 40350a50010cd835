#include "server/mail_queue.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <iostream>

#include "packages/tamsel/detached_task.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "server/pg_connection.h"

namespace meridale {

namespace {

// Long enough for one SMTP delivery: a server that died meanwhile leaves the mail to others.
constexpr qint64 kClaimMs = 5 * 60 * 1000;
constexpr qint64 kLongestRetryMs = 3600 * 1000;
constexpr int kRoundSize = 20;

}  // namespace

MailQueue::MailQueue(PgConnection& db, Options options, QObject* parent)
    : QObject(parent), m_db(db), m_options(std::move(options)), m_poll(new QTimer(this)) {
  m_db.exec(
      "CREATE TABLE IF NOT EXISTS mail_queue (id bigserial PRIMARY KEY, recipient text NOT NULL,"
      " subject text NOT NULL, sealed_text text NOT NULL, sealed_html text NOT NULL,"
      " attempts integer NOT NULL DEFAULT 0, next_attempt_ms bigint NOT NULL)");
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
  return m_db.exec("SELECT count(*) FROM mail_queue").integer(0, 0);
}

QCoro::Task<> MailQueue::runRound() {
  try {
    co_await sendDue();
  } catch (const std::exception& error) {
    std::cerr << "meridale-cloud: the mail queue could not be read: " << error.what() << std::endl;
  }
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
  const qint64 start = now();
  const PgResult claimed = m_db.exec(
      "UPDATE mail_queue SET next_attempt_ms = $2 WHERE id IN (SELECT id FROM mail_queue"
      " WHERE next_attempt_ms <= $1 ORDER BY id LIMIT " +
          std::to_string(kRoundSize) +
          " FOR UPDATE SKIP LOCKED) RETURNING id, recipient, subject, sealed_text, sealed_html,"
          " attempts",
      {std::to_string(start), std::to_string(start + kClaimMs)});
  for (int row = 0; row < claimed.rows(); ++row) {
    const std::string id = claimed.text(row, 0);
    MailMessage message{.to = claimed.text(row, 1), .subject = claimed.text(row, 2)};
    try {
      message.text = unseal(claimed.text(row, 3));
      message.html = unseal(claimed.text(row, 4));
    } catch (const std::runtime_error& error) {
      // Sealed with another key: no server on this database can send it.
      std::cerr << "meridale-cloud: dropped mail " << id << ": " << error.what() << std::endl;
      m_db.exec("DELETE FROM mail_queue WHERE id = $1", {id});
      continue;
    }
    const int attempts = int(claimed.integer(row, 5)) + 1;
    std::string failure;
    try {
      co_await sendMailInBackground(m_options.mail, message);
    } catch (const MailError& error) {
      failure = error.what();
    }
    if (!self) co_return;
    if (failure.empty()) {
      m_db.exec("DELETE FROM mail_queue WHERE id = $1", {id});
      continue;
    }
    if (attempts >= m_options.maxAttempts) {
      std::cerr << "meridale-cloud: gave up on mail " << id << " after " << attempts
                << " attempts: " << failure << std::endl;
      m_db.exec("DELETE FROM mail_queue WHERE id = $1", {id});
      continue;
    }
    const qint64 pause = std::min<qint64>(kLongestRetryMs, qint64(m_options.firstRetry.count())
                                                               << std::min(attempts - 1, 20));
    std::cerr << "meridale-cloud: mail " << id << " not sent (attempt " << attempts
              << "), trying again in " << pause / 1000 << " s: " << failure << std::endl;
    m_db.exec("UPDATE mail_queue SET attempts = $2, next_attempt_ms = $3 WHERE id = $1",
              {id, std::to_string(attempts), std::to_string(now() + pause)});
  }
}

}  // namespace meridale
