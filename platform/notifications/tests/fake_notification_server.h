/*
 * Plays the desktop's notification service on the bus a test hands it. Calls arriving over D-Bus
 * update public containers that the test reads directly, and click() sends a signal back the other
 * way.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>

namespace meridale::test {

// org.freedesktop.Notifications as the desktop offers it, recording what it is asked.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Shown {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
  };

  explicit FakeNotificationServer(QDBusConnection bus) : m_bus(bus) {
    // The object goes up before the name, so a client that finds the service finds its object too.
    m_bus.registerObject("/org/freedesktop/Notifications", this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    m_bus.registerService("org.freedesktop.Notifications");
  }
  ~FakeNotificationServer() override {
    // Once the name is released the bus has no notification service, which a test uses to play a
    // desktop without one.
    m_bus.unregisterService("org.freedesktop.Notifications");
    m_bus.unregisterObject("/org/freedesktop/Notifications");
  }

  // Sends the click on a shown notification.
  void click(uint id) { emit ActionInvoked(id, "default"); }

  std::map<uint, Shown> open;  // by server id
  // Holds every Notify call, replacements included, while the map above holds only what is still
  // open.
  std::vector<Shown> history;
  std::vector<uint> closed;

 public slots:
  uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int /*expireTimeout*/) {
    // A replacement keeps its id only while that notification is open. With 1 open, replacing 1
    // returns 1; after 1 is closed, the same call returns 2. Counting starts at 1 because 0 means
    // nothing is replaced.
    const uint id = replacesId != 0 && open.contains(replacesId) ? replacesId : ++m_lastId;
    Shown shown{appName, replacesId, icon, summary, body, actions, hints};
    open[id] = shown;
    history.push_back(shown);
    return id;
  }
  void CloseNotification(uint id) {
    // Recorded even when the id is not open; the signal goes out only if it was.
    closed.push_back(id);
    if (open.erase(id)) emit NotificationClosed(id, 3);
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = "test";
    version = "1";
    specVersion = "1.2";
    return "fake";
  }

 signals:
  void ActionInvoked(uint id, const QString& actionKey);
  void NotificationClosed(uint id, uint reason);

 private:
  QDBusConnection m_bus;
  uint m_lastId = 0;
};

}  // namespace meridale::test
