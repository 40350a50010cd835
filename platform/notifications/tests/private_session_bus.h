#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QUuid>

namespace meridale::test {

// A dbus-daemon of the test's own, so nothing reaches the desktop's real notification server.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    m_daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000))
      m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  }
  ~PrivateSessionBus() {
    for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished();
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool isRunning() const { return !m_address.isEmpty(); }
  // For other processes on the bus (DBUS_SESSION_BUS_ADDRESS).
  QString address() const { return m_address; }

  // A new client connection; each plays one peer.
  QDBusConnection connect() {
    const QString name = "test-peer-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
  }

 private:
  QProcess m_daemon;
  QString m_address;
  QStringList m_names;
};

}  // namespace meridale::test
