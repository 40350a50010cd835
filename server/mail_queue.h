#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>

#include "platform/mail/mail_delivery.h"

namespace meridale {

class PgConnection;

/// The server's outgoing mail: kept in PostgreSQL until an SMTP server took it, sent off the
/// request path and tried again with growing pauses. Several servers on one database share the
/// queue: each claims the mails it sends for a while, so none goes twice at once. The bodies
/// hold the links' codes, so the database keeps them sealed, and a failure is logged with its
/// reason only.
class MailQueue : public QObject {
  Q_OBJECT
 public:
  struct Options {
    MailSettings mail;
    /// The 32-byte key the bodies are sealed with; every server on the database has the same.
    QByteArray sealingKey;
    std::function<qint64()> nowMs;
    /// How often due mails are looked for (a new mail is sent at once).
    std::chrono::milliseconds pollInterval{5000};
    /// The pause after the first failure; it doubles with each further one, up to an hour.
    std::chrono::milliseconds firstRetry{30000};
    /// A mail that failed this often is dropped.
    int maxAttempts = 10;
  };

  /// Creates the queue's table when missing.
  MailQueue(PgConnection& db, Options options, QObject* parent = nullptr);

  /// Keeps `message` for sending and starts a round.
  void enqueue(const MailMessage& message);
  /// The same from another thread, storing through that thread's own connection `db`; the
  /// round starts on the queue's thread.
  void enqueue(PgConnection& db, const MailMessage& message);
  /// Sends the mails that are due; a round that is running is not started again.
  QCoro::Task<> sendDue();
  /// Mails still waiting (sent ones leave the queue).
  long long pending();

 private:
  qint64 now() const;
  QCoro::Task<> runRound();
  std::string seal(const std::string& text) const;
  std::string unseal(const std::string& sealed) const;

  PgConnection& m_db;
  Options m_options;
  // A child, so it follows the queue to the thread it is moved to.
  QTimer* m_poll;
  bool m_running = false;
};

}  // namespace meridale
