#pragma once

#include <sched.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

namespace meridale::bench {

/// nginx on loopback with the deployed nginx.conf and site (server/deploy), in front of the
/// servers on `upstreams` (the first two take the deployed servers' places), terminating TLS
/// with a throwaway certificate. The bench's clients all come from loopback, so this nginx
/// takes a client's address from the X-Forwarded-For header of a loopback peer (its realip
/// module): the per-address limits then see the many addresses a deployment would, and a
/// peer on another loopback address (127.0.1.x) is that address. Stopped when destroyed.
class NginxFront {
 public:
  explicit NginxFront(const std::vector<quint16>& upstreams) {
    if (upstreams.size() < 2 || QStandardPaths::findExecutable("nginx").isEmpty()) return;
    // The workers (nobody, when run as root) pass through to the buffer folders nginx makes
    // for them.
    QFile::setPermissions(m_work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                             QFileDevice::ExeOther);
    const QString cert = m_work.filePath("tls.pem"), key = m_work.filePath("tls.key");
    // An ECDSA P-256 key, as the deployment's site asks for.
    if (!run("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-days", "1", "-subj", "/CN=localhost", "-addext",
                         "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert}))
      return;
    QFile certFile(cert);
    if (!certFile.open(QIODevice::ReadOnly)) return;
    m_ssl = QSslConfiguration::defaultConfiguration();
    m_ssl.setCaCertificates(QSslCertificate::fromData(certFile.readAll()));

    QFile site(MERIDALE_NGINX_SITE);
    if (!site.open(QIODevice::ReadOnly)) return;
    QString text = QString::fromUtf8(site.readAll());
    // Without the plain-HTTP redirect, which would need port 80.
    text.truncate(text.lastIndexOf("server {"));
    const quint16 port = freePort();
    text.replace("listen 443 ssl http2;",
                 QStringLiteral("listen 127.0.0.1:%1 ssl http2;").arg(port))
        .replace("listen [::]:443 ssl http2;", "")
        .replace("server 127.0.0.1:8801", QStringLiteral("server 127.0.0.1:%1").arg(upstreams[0]))
        .replace("server 127.0.0.1:8802", QStringLiteral("server 127.0.0.1:%1").arg(upstreams[1]))
        .replace("/etc/ssl/certs/meridale-cloud.pem", cert)
        .replace("/etc/ssl/private/meridale-cloud.key", key)
        .replace("/var/log/nginx/", m_work.path() + "/")
        .replace("server_tokens off;",
                 "server_tokens off;\n    set_real_ip_from 127.0.0.1;\n"
                 "    real_ip_header X-Forwarded-For;");
    QFile siteCopy(m_work.filePath("site.conf"));
    if (!siteCopy.open(QIODevice::WriteOnly)) return;
    siteCopy.write(text.toUtf8());
    siteCopy.close();
    // The deployed nginx.conf beside the site, with this folder for its files and none of the
    // host's sites or modules (the site needs none); run as root, its workers take nginx's
    // default user.
    QFile deployed(MERIDALE_NGINX_CONF);
    if (!deployed.open(QIODevice::ReadOnly)) return;
    QString main = QString::fromUtf8(deployed.readAll());
    // A worker for each core this bench may run on, as `auto` gives on a host of that many
    // cores: `auto` counts the machine's cores, not the ones a pinned run is given.
    main.replace("worker_processes auto;", QStringLiteral("worker_processes %1;").arg(cores()))
        .replace("user meridale-proxy;", "")
        .replace("include /etc/nginx/modules-enabled/*.conf;", "")
        .replace("pid /run/nginx.pid;", QStringLiteral("pid %1/nginx.pid;").arg(m_work.path()))
        .replace("/var/log/nginx/", m_work.path() + "/")
        .replace("include /etc/nginx/conf.d/*.conf;",
                 QStringLiteral("client_body_temp_path %1/body;\n    proxy_temp_path %1/proxy;")
                     .arg(m_work.path()))
        .replace("include /etc/nginx/sites-enabled/*;",
                 QStringLiteral("include %1;").arg(siteCopy.fileName()));
    QFile conf(m_work.filePath("nginx.conf"));
    if (!conf.open(QIODevice::WriteOnly)) return;
    conf.write(main.toUtf8());
    conf.close();
    if (!run("nginx", {"-c", conf.fileName(), "-p", m_work.path()})) return;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10'000) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, port);
      if (probe.waitForConnected(200)) {
        m_port = port;
        return;
      }
      QThread::msleep(50);
    }
  }

  ~NginxFront() {
    QFile pidFile(m_work.filePath("nginx.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) return;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // The master removes its pid file once its workers have gone.
    QElapsedTimer waited;
    waited.start();
    while (QFile::exists(pidFile.fileName()) && waited.elapsed() < 10'000) QThread::msleep(50);
  }

  NginxFront(const NginxFront&) = delete;
  NginxFront& operator=(const NginxFront&) = delete;

  /// Its TLS port on 127.0.0.1; 0 when it did not start.
  quint16 port() const { return m_port; }
  /// Trusts its certificate.
  const QSslConfiguration& ssl() const { return m_ssl; }
  /// Its error log, for a bench that failed.
  QString errorLog() const { return m_work.filePath("error.log"); }

 private:
  // Runs `program` to its end, its output dropped; whether it succeeded.
  static bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

  // The cores this process may run on.
  static int cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                 : QThread::idealThreadCount();
  }

  static quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
  }

  QTemporaryDir m_work;
  QSslConfiguration m_ssl;
  quint16 m_port = 0;
};

}  // namespace meridale::bench
