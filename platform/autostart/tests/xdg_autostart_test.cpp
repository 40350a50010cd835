/*
 * Checks the autostart entry by acting as the desktop does: the file is parsed back and its Exec
 * value really started, rather than compared with expected text. readEntry undoes the string
 * escapes, execArguments the Exec quoting, and launch finds the executable, runs it and returns
 * the arguments a planted script recorded. The first test takes a plain and an awkward program
 * path through enable, launch and disable; the others cover a hidden entry and the choice of
 * folder from XDG_CONFIG_HOME.
 */
#include "platform/autostart/xdg_autostart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace meridale {
namespace {

// The [Desktop Entry] group as a desktop reads it: string escapes undone.
QMap<QString, QString> readEntry(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QMap<QString, QString> keys;
  bool inGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.startsWith('[')) inGroup = line == "[Desktop Entry]";
    if (!inGroup || line.startsWith('#') || !line.contains('=')) continue;
    QString value;
    const QString escaped = line.section('=', 1);
    for (qsizetype i = 0; i < escaped.size(); ++i) {
      if (escaped[i] != '\\' || i + 1 == escaped.size()) {
        value += escaped[i];
        continue;
      }
      // Pairs are taken left to right, so two backslashes and an n give a backslash and an n, not
      // a line break.
      const QChar next = escaped[++i];
      value += next == 's'   ? QChar(' ')
               : next == 'n' ? QChar('\n')
               : next == 't' ? QChar('\t')
               : next == 'r' ? QChar('\r')
                             : next;
    }
    keys[line.section('=', 0, 0).trimmed()] = value;
  }
  return keys;
}

// Exec split into the program's arguments, quoting and (with `expandFieldCodes`) field-code
// rules applied.
QStringList execArguments(const QString& exec, bool expandFieldCodes = true) {
  QStringList arguments;
  QString current;
  bool quoted = false;
  // Set by a quote, so an empty quoted argument still counts although `current` is empty.
  bool any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    // Tested before the quote, so an escaped quote does not end the quoting.
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (expandFieldCodes && c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      current += exec[++i];
    } else if (c == ' ' && !quoted) {
      if (any || !current.isEmpty()) arguments << current;
      current.clear();
      any = false;
    } else {
      current += c;
    }
  }
  if (any || !current.isEmpty()) arguments << current;
  return arguments;
}

// A program at `path` that writes the arguments it was started with to $AUTOSTART_RECORD.
void plantProgram(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$AUTOSTART_RECORD\"\n");
  file.close();
  ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Starts Exec as a launcher does: the executable is looked up by its text as written (field
// codes not yet expanded), then the arguments are expanded. Gives the arguments the program
// recorded; none when nothing could be started.
QStringList launch(const QString& exec, const QString& folder) {
  // For a path with "%" the first word is env, which has no slash and is searched for in PATH; the
  // path itself, still spelled "%%" here, would name no file.
  const QString written = execArguments(exec, false).value(0);
  const QString executable =
      written.contains('/') ? written : QStandardPaths::findExecutable(written);
  if (!QFileInfo(executable).isExecutable()) {
    ADD_FAILURE() << "a launcher finds no executable " << written.toStdString();
    return {};
  }
  const QString record = folder + "/record";
  // Both rounds of the first test share this record; a stale one could pass for a start that never
  // happened.
  QFile::remove(record);
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("AUTOSTART_RECORD", record);
  run.setProcessEnvironment(environment);
  // Through env, the program's path is itself an argument here; env consumes it, so the script
  // still records only what follows the path.
  run.start(executable, execArguments(exec).mid(1));
  if (!run.waitForFinished() || run.exitCode() != 0) return {};
  QFile file(record);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(XdgAutostartTest, TheEntryIsWrittenReadAsADesktopWouldAndRemoved) {
  QTemporaryDir home;
  // The second path holds a space and every character execArgument escapes or doubles; its "%"
  // also forces the start through env. The last backslash is part of the file name, not a
  // separator.
  for (const QString& program : {home.filePath("bin/meridale"),
                                 home.filePath("My Apps/it's \"$HOME\" 100% `x`\\meridale")}) {
    SCOPED_TRACE(program.toStdString());
    plantProgram(program);
    const XdgAutostart autostart({.appId = "app.meridale.Meridale",
                                  .program = program,
                                  .folder = home.filePath("config/autostart")});
    // True in the second round only because the first ended with disable: both programs share one
    // entry path.
    EXPECT_FALSE(autostart.isEnabled());
    autostart.enable();
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(autostart.entryPath(),
              home.filePath("config/autostart/app.meridale.Meridale.desktop"));
    EXPECT_EQ(QFileInfo(autostart.entryPath()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    const QMap<QString, QString> entry = readEntry(autostart.entryPath());
    EXPECT_EQ(entry.value("Type"), "Application");
    // Two layers are undone in the reverse order of writing: readEntry has removed the string
    // escapes, launch removes the Exec quoting.
    EXPECT_EQ(launch(entry.value("Exec"), home.path()), QStringList{"--background"});
    EXPECT_EQ(entry.value("X-GNOME-Autostart-enabled"), "true");
    EXPECT_FALSE(entry.contains("Hidden"));
    EXPECT_EQ(entry.value("Icon"), "app.meridale.Meridale");

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
      QProcess check;
      check.start(validator, {autostart.entryPath()});
      ASSERT_TRUE(check.waitForFinished());
      EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    autostart.disable();
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_FALSE(autostart.isEnabled());
    autostart.disable();  // already gone
  }
}

TEST(XdgAutostartTest, AnEntryTheDesktopIsToldToSkipCountsAsOff) {
  QTemporaryDir home;
  const XdgAutostart autostart(
      {.appId = "app.meridale.Meridale", .program = "/usr/bin/meridale", .folder = home.path()});
  autostart.enable();
  QFile file(autostart.entryPath());
  // The appended line falls into [Desktop Entry] because that is the only group and the written
  // text ends with a line break.
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("Hidden=true\n");
  file.close();
  EXPECT_FALSE(autostart.isEnabled());
}

TEST(XdgAutostartTest, TheFolderFollowsXdgConfigHome) {
  QTemporaryDir home;
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  EXPECT_EQ(XdgAutostart({.appId = "a.b.C"}).entryPath(), home.path() + "/autostart/a.b.C.desktop");
  // A relative XDG_CONFIG_HOME is invalid: the default folder.
  qputenv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(XdgAutostart({.appId = "a.b.C"}).entryPath(),
            QDir::homePath() + "/.config/autostart/a.b.C.desktop");
  // If the variable was unset it comes back empty, which defaultFolder treats the same way.
  qputenv("XDG_CONFIG_HOME", before);
}

}  // namespace
}  // namespace meridale
