/*
 * Turns starting at login on and off by writing or deleting one desktop entry file. The object
 * holds only its options; the on/off state is the file itself, so isEnabled reads it afresh on
 * each call and answers false when it cannot be opened. enable gets its text from entryText, which
 * first quotes the program for Exec with execArgument and then escapes the whole value with
 * escapeValue. enable and disable report failure by throwing.
 */
#include "platform/autostart/xdg_autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <stdexcept>

namespace meridale {

namespace {

constexpr const char* kGroup = "[Desktop Entry]";

QString defaultFolder() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // XDG base directories must be absolute paths; anything else means the default.
  if (config.isEmpty() || !QDir::isAbsolutePath(config))
    config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/autostart");
}

// A string value of a desktop entry: backslashes and line breaks escaped.
QString escapeValue(const QString& value) {
  // Built in one pass into a new string, so the backslashes added here are not escaped a second
  // time.
  QString out;
  for (const QChar c : value) {
    if (c == '\\')
      out += QStringLiteral("\\\\");
    else if (c == '\n')
      out += QStringLiteral("\\n");
    else if (c == '\t')
      out += QStringLiteral("\\t");
    else if (c == '\r')
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  return out;
}

}  // namespace

XdgAutostart::XdgAutostart(Options options) : m_options(std::move(options)) {
  // Settled once: a later change of XDG_CONFIG_HOME does not move this object's entry.
  if (m_options.folder.isEmpty()) m_options.folder = defaultFolder();
}

QString XdgAutostart::entryPath() const {
  return m_options.folder + '/' + m_options.appId + QStringLiteral(".desktop");
}

QString XdgAutostart::program() const {
  // Resolved at the call, not in the constructor; applicationFilePath needs a QCoreApplication to
  // exist by then.
  return m_options.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.program;
}

QString XdgAutostart::execArgument(const QString& argument) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    // Example: a$b 5% becomes "a\$b 5%%", the outer quotes included.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + '"';
}

QString XdgAutostart::entryText(const QString& program) const {
  // Launchers look the executable up by its Exec text before they expand field codes, so a
  // program written with "%%" is never found: such a program is started through env, as an
  // argument, where "%%" reads as "%".
  const QString launcher = program.contains('%') ? QStringLiteral("env ") : QString();
  const QString exec =
      launcher + execArgument(program) + ' ' + QString::fromLatin1(kBackgroundArgument);
  // The three values go in through one arg call, which does not scan inserted text again; with
  // chained calls, a "%3" inside the program's path would be taken for a placeholder. A backslash
  // in the path ends up as four: execArgument doubles it, escapeValue doubles both.
  return QStringLiteral(
             "%1\n"
             "Type=Application\n"
             "Name=Meridale\n"
             "Comment=Delivers your reminders after you log in\n"
             "Exec=%2\n"
             "Icon=%3\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(QString::fromLatin1(kGroup), escapeValue(exec), escapeValue(m_options.appId));
}

bool XdgAutostart::isEnabled() const {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&file);
  bool inGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith('[')) inGroup = line == QLatin1String(kGroup);
    if (inGroup && line.startsWith(QLatin1String("Hidden")) &&
        line.section('=', 1).trimmed() == QLatin1String("true"))
      return false;
  }
  return true;
}

void XdgAutostart::enable() const {
  if (!QDir().mkpath(m_options.folder))
    throw std::runtime_error("Could not create " + m_options.folder.toStdString());
  QSaveFile file(entryPath());
  const QByteArray text = entryText(program()).toUtf8();
  // QSaveFile replaces the old entry only at commit, so a failed or short write leaves that entry
  // intact. The permissions come last because only then does the path name the new file.
  const bool written =
      file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit() &&
      QFile::setPermissions(entryPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!written) throw std::runtime_error("Could not write " + entryPath().toStdString());
}

void XdgAutostart::disable() const {
  QFile file(entryPath());
  if (file.exists() && !file.remove())
    throw std::runtime_error("Could not remove " + entryPath().toStdString());
}

}  // namespace meridale
