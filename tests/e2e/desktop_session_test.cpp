// The journeys' desktop is their own: a browser, mail client or handler the machine has installed
// (here one the test plants in the folders and variables the machine's desktop would use) never
// gets a link the app opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "tests/e2e/app_process.h"
#include "tests/e2e/desktop_session.h"
#include "tests/support/missing_tool.h"

namespace meridale::e2e {
namespace {

// Sets an environment variable of this process for the scope, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const QString& value) : m_name(name) {
    if (qEnvironmentVariableIsSet(name)) m_old = qgetenv(name);
    qputenv(name, value.toUtf8());
  }
  ~ScopedVariable() {
    if (m_old)
      qputenv(m_name, *m_old);
    else
      qunsetenv(m_name);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* m_name;
  std::optional<QByteArray> m_old;
};

bool plant(const QString& path, const QByteArray& text) {
  QDir().mkpath(path.section('/', 0, -2));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

std::string textOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The machine's desktop: a browser and mail client registered for the web and mail links, as
// Debian's browser packages register themselves, and named as the user's browser.
class MachineDesktop {
 public:
  MachineDesktop() {
    const QString handlers =
        "x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;";
    plant(browser(), "#!/bin/sh\necho \"$1\" >> '" + opened().toUtf8() + "'\n");
    QFile::setPermissions(browser(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    plant(m_folder.path() + "/share/applications/machine-browser.desktop",
          QString("[Desktop Entry]\nType=Application\nName=Browser\nExec=%1 %u\nMimeType=%2\n")
              .arg(browser(), handlers)
              .toUtf8());
    QByteArray defaults;
    for (const QString& type : handlers.split(';', Qt::SkipEmptyParts))
      defaults += type.toUtf8() + "=machine-browser.desktop\n";
    plant(m_folder.path() + "/share/applications/mimeinfo.cache", "[MIME Cache]\n" + defaults);
    plant(m_folder.path() + "/config/mimeapps.list", "[Default Applications]\n" + defaults);
  }

  QString dataDirs() const { return m_folder.path() + "/share"; }
  QString configDirs() const { return m_folder.path() + "/config"; }
  QString browser() const { return m_folder.path() + "/browser"; }
  QString opened() const { return m_folder.path() + "/opened"; }

 private:
  QTemporaryDir m_folder;
};

TEST(JourneyDesktop, LinksGoToItsOwnBrowserWhateverTheMachineHasInstalled) {
  const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
  if (xdgOpen.isEmpty()) MERIDALE_SKIP_WITHOUT_TOOL("xdg-open is not installed");
  MachineDesktop machine;
  const ScopedVariable dataDirs("XDG_DATA_DIRS", machine.dataDirs());
  const ScopedVariable configDirs("XDG_CONFIG_DIRS", machine.configDirs());
  const ScopedVariable browser("BROWSER", machine.browser());
  const ScopedVariable desktopName("XDG_CURRENT_DESKTOP", "X-Machine");
  Device device;
  const AppProcess app(device);
  const QString links = DesktopSession::current().openedLinksPath();
  QFile::remove(links);

  const QStringList addresses{"https://example.invalid/terms", "mailto:help@example.invalid"};
  for (const QString& address : addresses) {
    QProcess opener;
    opener.setProcessEnvironment(app.environment());
    opener.setProcessChannelMode(QProcess::MergedChannels);
    opener.start(xdgOpen, {address});
    ASSERT_TRUE(opener.waitForFinished(30000));
    EXPECT_EQ(opener.exitCode(), 0) << opener.readAll().toStdString();
  }

  EXPECT_EQ(textOf(links), (addresses.join('\n') + '\n').toStdString());
  EXPECT_EQ(textOf(machine.opened()), "");
}

}  // namespace
}  // namespace meridale::e2e
