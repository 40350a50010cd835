#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/mail/mail_delivery.h"

namespace meridale {

class PgConnection;

/// The server's outgoing mail: kept in PostgreSQL until an SMTP server took it, sent off the
/// request path and tried again with growing pauses. Several servers on one database share the
/// queue: each claims the mails it sends for a while, so none goes twice at once. A failure is
/// logged with its reason, never with the message (it holds the link's code).
class MailQueue : public QObject {
  Q_OBJECT
 public:
  struct Options {
    MailSettings mail;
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
  /// Sends the mails that are due; a round that is running is not started again.
  QCoro::Task<> sendDue();
  /// Mails still waiting (sent ones leave the queue).
  long long pending();

 private:
  qint64 now() const;
  QCoro::Task<> runRound();

  PgConnection& m_db;
  Options m_options;
  QTimer m_poll;
  bool m_running = false;
};

}  // namespace meridale
