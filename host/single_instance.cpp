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

}  // namespace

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

SingleInstance::Claim SingleInstance::claim() {
  // Held from here until listen: a launch at the same moment waits, then finds the listener.
  // A lock left by a killed process is taken over.
  m_lock.tryLock(kLockTimeoutMs);
  const Claim claim = handOver();
  if (claim != Claim::primary) m_lock.unlock();
  return claim;
}

SingleInstance::Claim SingleInstance::handOver() const {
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
  const QByteArray command = QByteArray(kRevealCommand) + '\n';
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
  QTimer::singleShot(kCommandTimeoutMs, socket, [socket] { socket->abort(); });
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    const QByteArray buffer = socket->peek(kMaxCommandBytes + 1);
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
      if (buffer.size() > kMaxCommandBytes) socket->abort();
      return;
    }
    const QByteArray command = socket->read(end + 1).trimmed();
    // One command per connection: whatever else the client sends is not read.
    if (command == kRevealCommand) {
      socket->write(kAnswer);
      socket->flush();
      emit revealRequested();
    }
    socket->disconnectFromServer();
  });
}

}  // namespace meridale
