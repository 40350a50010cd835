// Shared main of every test binary: one Qt application object, created offscreen,
// and a fresh temporary home so no test touches the user's real folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "tests/support/test_environment.h"

namespace {

void pointFoldersAt(const QString& root) {
  const auto set = [&](const char* name, const QString& sub) {
    const QString path = root + sub;
    QDir().mkpath(path);
    qputenv(name, path.toLocal8Bit());
  };
  set("HOME", QString());
  set("XDG_CONFIG_HOME", "/.config");
  set("XDG_DATA_HOME", "/.local/share");
  set("XDG_CACHE_HOME", "/.cache");
  set("XDG_STATE_HOME", "/.local/state");
  set("XDG_DOCUMENTS_DIR", "/Documents");
  set("XDG_RUNTIME_DIR", "/.runtime");
  QFile::setPermissions(root + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // QStandardPaths reads the documents folder from user-dirs.dirs under XDG_CONFIG_HOME.
  QFile dirs(root + "/.config/user-dirs.dirs");
  if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QTemporaryDir home;
  if (!home.isValid()) {
    fprintf(stderr, "test main: cannot create a temporary home folder\n");
    return 2;
  }
  meridale::test::setTempRoot(home.path());
  pointFoldersAt(home.path());

  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("meridale-tests");
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
