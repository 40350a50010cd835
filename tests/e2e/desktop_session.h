#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/notifications/tests/fake_notification_server.h"
#include "platform/notifications/tests/private_session_bus.h"

namespace meridale::e2e {

/// The desktop the journeys run on, shared by every test of the binary: an X server with no
/// window manager, a tray host along the top right, a private session bus and a fake
/// notification server on it, and desktop folders of its own: no browser, mail client or
/// handler the machine has installed sees a link the app opens.
class DesktopSession {
 public:
  static constexpr int kScreenWidth = 1280;
  static constexpr int kScreenHeight = 800;
  static constexpr int kPanelWidth = 120;
  static constexpr int kPanelHeight = 28;

  /// Starts everything; `problem()` says what could not start.
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  /// The one session, once `main` made it.
  static DesktopSession& current();

  /// Why the journeys cannot run here; empty when they can.
  const QString& problem() const { return m_problem; }
  QString display() const { return m_display; }
  QString busAddress() const { return m_busAddress; }
  test::FakeNotificationServer* notifications() const { return m_notifications.get(); }
  /// The environment of a program on this desktop: the machine's, less its desktop (its
  /// application and configuration folders, its desktop's name, its browser). A link goes to a
  /// browser that only writes it into `openedLinksPath()`.
  QProcessEnvironment environment() const;
  /// Every address the desktop's browser was given, one a line.
  QString openedLinksPath() const { return m_folder.path() + "/opened-links"; }

 private:
  bool startXvfb();

  QTemporaryDir m_folder;
  QProcess m_xvfb;
  QProcess m_trayer;
  std::unique_ptr<test::PrivateSessionBus> m_bus;
  std::unique_ptr<test::FakeNotificationServer> m_notifications;
  QString m_display;
  QString m_busAddress;
  QString m_problem;
};

}  // namespace meridale::e2e
