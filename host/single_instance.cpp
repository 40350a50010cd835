#include "host/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <cstring>

namespace meridale {

namespace {

constexpr const char* kAnswer = "ok\n";
// How long a listener waits for a client's command before it hangs up.
constexpr int kCommandTimeoutMs = 1000;
// How long a launch waits for another launch that is still starting up.
constexpr int kLockTimeoutMs = 5000;

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Whether the process at the other end of `fd` runs as this user.
bool peerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

}  // namespace

QByteArray InstanceMessage::encode() const {
  if (kind == Kind::openLink)
    return QByteArray(SingleInstance::kOpenCommand) + ' ' + link.toUtf8() + '\n';
  return QByteArray(SingleInstance::kRevealCommand) + '\n';
}

std::optional<InstanceMessage> InstanceMessage::decode(const QByteArray& line) {
  if (line == SingleInstance::kRevealCommand) return InstanceMessage{};
  const QByteArray prefix = QByteArray(SingleInstance::kOpenCommand) + ' ';
  if (!line.startsWith(prefix) || line.size() == prefix.size()) return std::nullopt;
  const QString link = QString::fromUtf8(line.mid(prefix.size()));
  // Control characters have no place in a link; a line that holds one is not a message.
  for (const QChar c : link)
    if (c.category() == QChar::Other_Control) return std::nullopt;
  return InstanceMessage{.kind = Kind::openLink, .link = link};
}

QString SingleInstance::socketPathFor(const QString& applicationId) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + "/" + applicationId + ".socket";
}

SingleInstance::SingleInstance(QString socketPath, std::chrono::milliseconds answerTimeout)
    : m_socketPath(std::move(socketPath)),
      m_answerTimeout(answerTimeout),
      m_lock(m_socketPath + ".lock") {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(const InstanceMessage& message) {
  // Held from here until listen: a launch at the same moment waits, then finds the listener.
  // A lock left by a killed process is taken over.
  m_lock.tryLock(kLockTimeoutMs);
  const Claim claim = handOver(message);
  if (claim != Claim::primary) m_lock.unlock();
  return claim;
}

SingleInstance::Claim SingleInstance::handOver(const InstanceMessage& message) const {
  const QByteArray path = QFile::encodeName(m_socketPath);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return Claim::primary;
  std::memcpy(address.sun_path, path.constData(), path.size());
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Claim::primary;
  // No copy, or a socket file a killed copy left behind.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    return Claim::primary;
  // A listener of another user is not ours to hand a link to.
  if (!peerIsThisUser(fd.get())) return Claim::unanswered;
  const QByteArray command = message.encode();
  if (command.size() > kMaxCommandBytes) return Claim::unanswered;
  if (::send(fd.get(), command.constData(), command.size(), MSG_NOSIGNAL) != command.size())
    return Claim::unanswered;
  pollfd wait{fd.get(), POLLIN, 0};
  if (::poll(&wait, 1, static_cast<int>(m_answerTimeout.count())) <= 0) return Claim::unanswered;
  char answer[8] = {};
  const ssize_t read = ::recv(fd.get(), answer, sizeof(answer) - 1, 0);
  return read > 0 && std::strcmp(answer, kAnswer) == 0 ? Claim::handedOver : Claim::unanswered;
}

bool SingleInstance::listen() {
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) serve(socket);
  });
  QLocalServer::removeServer(m_socketPath);
  const bool listening = m_server->listen(m_socketPath);
  m_lock.unlock();
  return listening;
}

void SingleInstance::serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  // The socket folder is the user's own; the check holds even where it is not.
  if (!peerIsThisUser(int(socket->socketDescriptor()))) {
    socket->abort();
    return;
  }
  QTimer::singleShot(kCommandTimeoutMs, socket, [socket] { socket->abort(); });
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    const QByteArray buffer = socket->peek(kMaxCommandBytes + 1);
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
      if (buffer.size() > kMaxCommandBytes) socket->abort();
      return;
    }
    QByteArray line = socket->read(end + 1);
    line.chop(1);
    // One command per connection: whatever else the client sends is not read.
    const auto message = InstanceMessage::decode(line);
    if (message) {
      socket->write(kAnswer);
      socket->flush();
      emit revealRequested();
      if (message->kind == InstanceMessage::Kind::openLink) emit linkRequested(message->link);
    }
    socket->disconnectFromServer();
  });
}

}  // namespace meridale
