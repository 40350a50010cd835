#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace meridale {

/// Keeps Meridale to one process per user. The first launch listens on a local socket in the
/// user's runtime folder; a later launch asks it to reveal its window and exits.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    /// No copy answered: this process is the one; call listen once the application exists.
    primary,
    /// A running copy took the request.
    handedOver,
    /// A copy holds the socket but did not answer in time.
    unanswered,
  };

  static constexpr const char* kRevealCommand = "reveal";
  /// A command is one short line; anything longer is dropped.
  static constexpr int kMaxCommandBytes = 64;

  /// The socket for application id in the user's runtime folder (owner-only).
  static QString socketPathFor(const QString& applicationId);

  explicit SingleInstance(QString socketPath,
                          std::chrono::milliseconds answerTimeout = std::chrono::seconds(5));
  ~SingleInstance() override;

  /// Asks a running copy to reveal its window. Needs no application object, so a second launch
  /// ends before it starts one. A primary claim keeps a lock until listen, so that two launches
  /// at once end with one listener.
  Claim claim();
  /// Listens on the socket, first removing one a killed copy left; returns false when it cannot
  /// (the app then runs without handing over). Releases the claim's lock.
  bool listen();

 signals:
  /// A later launch asked for the window.
  void revealRequested();

 private:
  Claim handOver() const;
  void serve(QLocalSocket* socket);

  QString m_socketPath;
  std::chrono::milliseconds m_answerTimeout;
  QLockFile m_lock;
  QLocalServer* m_server = nullptr;
};

}  // namespace meridale
