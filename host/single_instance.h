#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace meridale {

/// What a later launch asks of the running copy: one line on the socket.
struct InstanceMessage {
  enum class Kind { reveal, openLink };
  Kind kind = Kind::reveal;
  /// The link to open (a `meridale:` address), for openLink.
  QString link;

  /// "reveal\n" or "open " + link + "\n".
  QByteArray encode() const;
  /// The message of one line without its line break; none for anything else.
  static std::optional<InstanceMessage> decode(const QByteArray& line);
};

/// Keeps Meridale to one process per user. The first launch listens on a local socket in the
/// user's runtime folder; a later launch hands it a message (reveal the window, open a link)
/// and exits. Either end talks only to a process of the same user; a listener of another user
/// is passed over as if there were none.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    /// No copy of this user answered: this process is the one; call listen once the
    /// application exists.
    primary,
    /// A running copy took the request.
    handedOver,
    /// A copy holds the socket but did not answer in time.
    unanswered,
  };

  static constexpr const char* kRevealCommand = "reveal";
  static constexpr const char* kOpenCommand = "open";
  /// A command is one line; anything longer is dropped.
  static constexpr int kMaxCommandBytes = 4096;

  /// The user id of the process at the other end of a local socket; none when the system does
  /// not say.
  using PeerUser = std::function<std::optional<uid_t>(int fd)>;
  static std::optional<uid_t> peerUserOf(int fd);

  /// Whether `folder` is this user's alone: a real folder (not a link) that this user owns and
  /// no group or other user may open. A missing one is created with mode 0700; one that fails
  /// is refused as it is, never repaired.
  static bool ensurePrivateFolder(const QString& folder);
  /// The socket for application id: in $XDG_RUNTIME_DIR, or where that is unset or not private,
  /// in a private folder under the user's cache folder. Empty when neither is private: the app
  /// then runs without a channel.
  static QString socketPathFor(const QString& applicationId);

  /// An empty socket path makes a channel that claims primary and never listens.
  explicit SingleInstance(QString socketPath,
                          std::chrono::milliseconds answerTimeout = std::chrono::seconds(5),
                          PeerUser peerUser = &SingleInstance::peerUserOf);
  ~SingleInstance() override;

  /// Hands `message` to a running copy. Needs no application object, so a second launch ends
  /// before it starts one. A primary claim keeps a lock until listen, so that two launches at
  /// once end with one listener.
  Claim claim(const InstanceMessage& message = {});
  /// Listens on the socket, first removing one a killed copy left; returns false when it cannot
  /// (the app then runs without handing over). Releases the claim's lock.
  bool listen();

 signals:
  /// A later launch asked for the window (also before each linkRequested).
  void revealRequested();
  /// A later launch was started with a link.
  void linkRequested(const QString& link);

 private:
  Claim handOver(const InstanceMessage& message) const;
  void serve(QLocalSocket* socket);
  bool peerIsThisUser(int fd) const;

  QString m_socketPath;
  std::chrono::milliseconds m_answerTimeout;
  PeerUser m_peerUser;
  QLockFile m_lock;
  QLocalServer* m_server = nullptr;
};

}  // namespace meridale
