#include "tests/e2e/desktop_session.h"

#include <QCoreApplication>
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

QString freeDisplay() {
  // MERIDALE_E2E_DISPLAY_FROM keeps the displays of runs that share a machine apart.
  bool given = false;
  const int from = qEnvironmentVariableIntValue("MERIDALE_E2E_DISPLAY_FROM", &given);
  for (int number = given ? from : 100 + QCoreApplication::applicationPid() % 100; number < 500;
       ++number)
    if (!QFile::exists(QString("/tmp/.X%1-lock").arg(number)) &&
        !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
      return QString(":%1").arg(number);
  return ":499";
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
  m_display = freeDisplay();
  m_xvfb.start(xvfb,
               {m_display, "-screen", "0", QString("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                "-nolisten", "tcp"});
  const QString socket = "/tmp/.X11-unix/X" + m_display.mid(1);
  if (!QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) {
    m_problem = "Xvfb did not start on " + m_display;
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", m_display);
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

DesktopSession::~DesktopSession() {
  m_notifications.reset();
  m_bus.reset();
  stop(m_trayer);
  stop(m_xvfb);
  g_current = nullptr;
}

DesktopSession& DesktopSession::current() { return *g_current; }

}  // namespace meridale::e2e
