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
/// queue: each claims one mail at a time, for longer than its delivery may take, so none goes
/// twice. A mail refused for good (5xx) or failed too often is given up on: logged, and kept
/// in the table with the status "given-up" and its last failure, its bodies cleared. The
/// bodies hold the links' codes, so the database keeps them sealed, and a failure is logged
/// with its reason only.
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
    /// A mail that failed this often is given up on.
    int maxAttempts = 10;
    /// Names this server among those on the database: one started again under the same name
    /// sends at once the mails it was sending when it stopped. Empty: a name of its own.
    std::string senderId;
  };

  /// The status of a mail given up on.
  static constexpr const char* kGivenUp = "given-up";

  /// Creates what the catalogue shows missing of the queue's table, and releases the claims
  /// this sender left.
  MailQueue(PgConnection& db, Options options, QObject* parent = nullptr);

  /// Keeps `message` for sending and starts a round.
  void enqueue(const MailMessage& message);
  /// The same from another thread, storing through that thread's own connection `db`; the
  /// round starts on the queue's thread.
  void enqueue(PgConnection& db, const MailMessage& message);
  /// Sends the mails that are due; a round that is running is not started again.
  QCoro::Task<> sendDue();
  /// Mails still waiting (sent ones leave the queue, given-up ones stay).
  long long pending();
  /// The sender's name on its claims.
  const std::string& senderId() const { return m_options.senderId; }

 private:
  qint64 now() const;
  QCoro::Task<> runRound();
  std::string seal(const std::string& text) const;
  std::string unseal(const std::string& sealed) const;
  // Keeps the mail with the status "given-up" and why, and logs it.
  void giveUp(const std::string& id, int attempts, const std::string& reason);

  PgConnection& m_db;
  Options m_options;
  // A child, so it follows the queue to the thread it is moved to.
  QTimer* m_poll;
  bool m_running = false;
};

}  // namespace meridale
