#include "host/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kAnswer = "ok\n";
// How long a listener waits for a client's command before it hangs up.
constexpr int kCommandTimeoutMs = 1000;
// How long a launch waits for another launch that is still starting up.
constexpr int kLockTimeoutMs = 5000;

constexpr const char* kFolderRefused = "Not using a socket folder that is not private";
constexpr const char* kNoPrivateFolder = "No private folder for the single-instance socket";
constexpr const char* kForeignListener = "Passing over a single-instance socket of another user";
constexpr const char* kForeignClient = "Refusing a launch request from another user";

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

void logRefusedFolder(const QString& folder, const char* reason) {
  VellLogger::warning<SingleInstance>(
      kFolderRefused,
      {.data = nlohmann::ordered_json{{"folder", folder.toStdString()}, {"reason", reason}}});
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

std::optional<uid_t> SingleInstance::peerUserOf(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer.uid;
}

bool SingleInstance::ensurePrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    logRefusedFolder(folder, std::strerror(errno));
    return false;
  }
  // lstat: a link could lead anywhere, so it is not taken for the folder.
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0) {
    logRefusedFolder(folder, std::strerror(errno));
    return false;
  }
  const char* reason = nullptr;
  if (!S_ISDIR(status.st_mode))
    reason = "not a folder";
  else if (status.st_uid != ::geteuid())
    reason = "owned by another user";
  else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    reason = "open to other users";
  if (reason) logRefusedFolder(folder, reason);
  return reason == nullptr;
}

QString SingleInstance::socketPathFor(const QString& applicationId) {
  const QString socketName = "/" + applicationId + ".socket";
  // Not the shared temporary folder: another user could take the name there first.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QDir::isAbsolutePath(runtime) && ensurePrivateFolder(runtime)) return runtime + socketName;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty() && QDir().mkpath(cache)) {
    const QString own = cache + "/" + applicationId;
    if (ensurePrivateFolder(own)) return own + socketName;
  }
  VellLogger::warning<SingleInstance>(kNoPrivateFolder);
  return {};
}

SingleInstance::SingleInstance(QString socketPath, std::chrono::milliseconds answerTimeout,
                               PeerUser peerUser)
    : m_socketPath(std::move(socketPath)),
      m_answerTimeout(answerTimeout),
      m_peerUser(std::move(peerUser)),
      m_lock(m_socketPath + ".lock") {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::peerIsThisUser(int fd) const {
  const std::optional<uid_t> peer = m_peerUser(fd);
  return peer && *peer == ::geteuid();
}

SingleInstance::Claim SingleInstance::claim(const InstanceMessage& message) {
  if (m_socketPath.isEmpty()) return Claim::primary;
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
  // A listener of another user is not ours to hand a link to, nor to stop this launch.
  if (!peerIsThisUser(fd.get())) {
    VellLogger::warning<SingleInstance>(kForeignListener);
    return Claim::primary;
  }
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
  if (m_socketPath.isEmpty()) return false;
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
    VellLogger::warning<SingleInstance>(kForeignClient);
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
