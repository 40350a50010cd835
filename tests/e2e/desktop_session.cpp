#include "tests/e2e/desktop_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace meridale::e2e {
namespace {

DesktopSession* g_current = nullptr;

constexpr int kTrayOwnerTimeoutMs = 10000;

template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Waits until a client owns the system tray selection of the display's default screen: until
// then the app finds no tray and starts without its icon. Empty when owned, else why not.
QString waitForTrayOwner(const QString& display, const QProcess& host) {
  int screen = 0;
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display.toLocal8Bit().constData(), &screen), &xcb_disconnect);
  if (xcb_connection_has_error(connection.get()))
    return "could not connect to the X server on " + display;
  const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
  const XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(
          connection.get(),
          xcb_intern_atom(connection.get(), 0, selection.size(), selection.data()), nullptr),
      &std::free);
  if (!atom) return "could not look up the atom " + QString::fromLatin1(selection);
  const auto owned = [&] {
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(
            connection.get(), xcb_get_selection_owner(connection.get(), atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
  };
  if (QTest::qWaitFor([&] { return owned() || host.state() == QProcess::NotRunning; },
                      kTrayOwnerTimeoutMs) &&
      owned())
    return {};
  if (host.state() == QProcess::NotRunning)
    return "the tray host exited before it owned " + QString::fromLatin1(selection);
  return QString("the tray host did not own %1 within %2 ms")
      .arg(QString::fromLatin1(selection))
      .arg(kTrayOwnerTimeoutMs);
}

// Whether display `number` is free: no lock and no socket. Two runs may still pick the same one
// at once; the lock's owner decides (see startXvfb).
bool displayFree(int number) {
  return !QFile::exists(QString("/tmp/.X%1-lock").arg(number)) &&
         !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number));
}

// The process that holds display `number`'s lock, or 0.
qint64 lockOwner(int number) {
  QFile lock(QString("/tmp/.X%1-lock").arg(number));
  if (!lock.open(QIODevice::ReadOnly)) return 0;
  return lock.readAll().trimmed().toLongLong();
}

// The first display to try: MERIDALE_E2E_FIRST_DISPLAY, or one spread by the process id so that
// runs side by side seldom try the same.
int firstDisplay() {
  bool given = false;
  const int first = qEnvironmentVariableIntValue("MERIDALE_E2E_FIRST_DISPLAY", &given);
  return given ? first : 100 + static_cast<int>(QCoreApplication::applicationPid() % 100);
}

// Writes an executable shell script.
bool writeScript(const QString& path, const QByteArray& body) {
  QFile script(path);
  if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + body) < 0) return false;
  script.close();
  return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(3000);
  }
}

}  // namespace

DesktopSession::DesktopSession() {
  g_current = this;
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString trayer = QStandardPaths::findExecutable("trayer");
  if (xvfb.isEmpty() || trayer.isEmpty()) {
    m_problem = "Xvfb or trayer is not installed (scripts/setup installs them)";
    return;
  }
  if (!startXvfb()) return;
  // Its own folders: empty application and configuration folders (so no handler, browser or
  // mail client of the machine), and a browser that only notes each address.
  if (!m_folder.isValid() || !QDir().mkpath(m_folder.path() + "/share/applications") ||
      !QDir().mkpath(m_folder.path() + "/config") ||
      !writeScript(m_folder.path() + "/browser",
                   "echo \"$1\" >> '" + openedLinksPath().toUtf8() + "'\n")) {
    m_problem = "the desktop's folders could not be made in " + m_folder.path();
    return;
  }
  const QProcessEnvironment env = environment();
  m_trayer.setProcessEnvironment(env);
  m_trayer.start(trayer, {"--edge",
                          "top",
                          "--align",
                          "right",
                          "--widthtype",
                          "pixel",
                          "--width",
                          QString::number(kPanelWidth),
                          "--height",
                          QString::number(kPanelHeight),
                          "--SetDockType",
                          "true",
                          "--SetPartialStrut",
                          "true",
                          "--transparent",
                          "true",
                          "--alpha",
                          "0",
                          "--tint",
                          "0xdcdcdc",
                          "--expand",
                          "false"});
  if (!m_trayer.waitForStarted(5000)) {
    m_problem = "the tray host did not start";
    return;
  }
  if (const QString why = waitForTrayOwner(m_display, m_trayer); !why.isEmpty()) {
    m_problem = why;
    return;
  }
  // No window manager publishes the area the panel leaves free, so it is set by hand.
  QProcess xprop;
  xprop.setProcessEnvironment(env);
  xprop.start("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        QString("0, %1, %2, %3")
                            .arg(kPanelHeight)
                            .arg(kScreenWidth)
                            .arg(kScreenHeight - kPanelHeight)});
  xprop.waitForFinished(5000);

  m_bus = std::make_unique<test::PrivateSessionBus>();
  if (!m_bus->isRunning()) {
    m_problem = "dbus-daemon did not start";
    return;
  }
  m_busAddress = m_bus->address();
  m_notifications = std::make_unique<test::FakeNotificationServer>(m_bus->connect());
}

bool DesktopSession::startXvfb() {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const int first = firstDisplay();
  for (int number = first; number < first + 50; ++number) {
    if (!displayFree(number)) continue;
    m_display = QString(":%1").arg(number);
    m_xvfb.start(
        xvfb, {m_display, "-screen", "0", QString("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
               "-nolisten", "tcp"});
    // Up once its socket is there and the lock is its own; another run's server that took the
    // display first makes this one exit.
    const QString socket = "/tmp/.X11-unix/X" + QString::number(number);
    const auto up = [&] {
      return QFile::exists(socket) && lockOwner(number) == m_xvfb.processId();
    };
    if (QTest::qWaitFor([&] { return up() || m_xvfb.state() == QProcess::NotRunning; }, 10000) &&
        up())
      return true;
    stop(m_xvfb);
  }
  m_problem = QString("Xvfb did not start on any display from :%1").arg(first);
  return false;
}

QProcessEnvironment DesktopSession::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", m_display);
  if (m_busAddress.isEmpty())
    env.remove("DBUS_SESSION_BUS_ADDRESS");
  else
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
  env.insert("XDG_DATA_DIRS", m_folder.path() + "/share");
  env.insert("XDG_CONFIG_DIRS", m_folder.path() + "/config");
  env.insert("BROWSER", m_folder.path() + "/browser");
  // The desktop's name picks xdg-open's handler and Qt's platform theme.
  for (const char* name :
       {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE",
        "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
        "MATE_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "DEFAULT_BROWSER"})
    env.remove(name);
  return env;
}

DesktopSession::~DesktopSession() {
  m_notifications.reset();
  m_bus.reset();
  stop(m_trayer);
  stop(m_xvfb);
  g_current = nullptr;
}

DesktopSession& DesktopSession::current() { return *g_current; }

}  // namespace meridale::e2e
