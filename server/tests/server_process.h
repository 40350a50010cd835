#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

namespace meridale {

class ServerProcess;

/// How a `ServerProcess` starts, apart from its options.
struct ServerLaunch {
  /// The descriptor limits it starts with; 0 keeps this process's.
  rlim_t softDescriptors = 0;
  rlim_t hardDescriptors = 0;
  /// Where its log goes in place of the test's own.
  QString logFile;
  /// In a session of its own, as a service runs: the scheduler then shares the CPU between it
  /// and the benchmark's clients as between two programs, not as among one program's threads.
  bool ownSession = false;
  /// Called about every 50 ms until it listens (or ends).
  std::function<void(ServerProcess&)> whileStarting;
};

/// A meridale-cloud process of its own, for what only a second process shows: fan-out
/// between servers, a server killed mid-write, its start and its descriptor limit.
class ServerProcess {
 public:
  /// Starts the server on `databaseUrl` with the key in `keyFile` on a free port, or on the
  /// one `more` names with its own "--port"; `port()` is 0 when it did not come up.
  ServerProcess(const std::string& databaseUrl, const QString& keyFile, const QString& mailFolder,
                const QStringList& more = {}, const ServerLaunch& launch = {}) {
    m_process.setProgram(MERIDALE_CLOUD_SERVER_BINARY);
    m_process.setArguments(QStringList{"--database", QString::fromStdString(databaseUrl), "--port",
                                       "0", "--signing-key-file", keyFile, "--mail-folder",
                                       mailFolder} +
                           more);
    if (launch.logFile.isEmpty())
      m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
      m_process.setStandardErrorFile(launch.logFile);
    if (launch.hardDescriptors || launch.ownSession)
      m_process.setChildProcessModifier(
          [soft = launch.softDescriptors, hard = launch.hardDescriptors, own = launch.ownSession] {
            if (hard) {
              const struct rlimit limit { soft, hard };
              ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (own) ::setsid();
          });
    m_process.start();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30'000 && m_process.state() != QProcess::NotRunning) {
      m_process.waitForReadyRead(50);
      while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine());
        if (line.contains("listening on port")) {
          m_port = line.section(' ', -1).trimmed().toUShort();
          return;
        }
      }
      if (launch.whileStarting) launch.whileStarting(*this);
    }
  }
  ~ServerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.terminate();
      if (!m_process.waitForFinished(5000)) m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  quint16 port() const { return m_port; }
  qint64 pid() const { return m_process.processId(); }
  /// Its exit code once it has ended, waiting up to `ms`; none while it runs or after a crash.
  std::optional<int> exitCode(int ms = 5000) {
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
      return std::nullopt;
    if (m_process.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return m_process.exitCode();
  }
  /// Stops it where it is (SIGSTOP): it takes in and answers nothing until killed.
  void freeze() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
  /// Ends it at once, as a crash would.
  void killHard() {
    m_process.kill();
    m_process.waitForFinished(5000);
  }

  /// Writes a base64 signing key to an owner-only file in `folder`.
  static QString writeKeyFile(const QString& folder, const QByteArray& key) {
    const QString path = folder + "/signing.key";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(key.toBase64());
    return path;
  }

 private:
  QProcess m_process;
  quint16 m_port = 0;
};

}  // namespace meridale
