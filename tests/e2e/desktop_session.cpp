#include "tests/e2e/desktop_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace meridale::e2e {
namespace {

DesktopSession* g_current = nullptr;

QString freeDisplay() {
  for (int number = 100 + QCoreApplication::applicationPid() % 100; number < 500; ++number)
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
