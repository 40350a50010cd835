#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace meridale {

/// The program's command line as a desktop program reads it: `--help` and `--version` answer
/// and end, `--cloud ADDRESS` and `--background` start the app, and a `meridale:` link among
/// the arguments is opened. Options it does not know are left alone: Qt reads its own
/// (`-platform`, `-reverse`, …) from the same line, and test builds have theirs.
class CommandLine {
 public:
  enum class Action { run, printHelp, printVersion, fail };

  explicit CommandLine(const QStringList& arguments);

  Action action() const { return m_action; }
  /// Why the line cannot start the app, for `Action::fail`.
  const QString& error() const { return m_error; }
  /// The usage text; names the program as the application object does once there is one.
  QString helpText() const { return m_parser.helpText(); }
  bool startInBackground() const { return m_background; }
  /// The first argument meant as a link for the app, or empty.
  const QString& link() const { return m_link; }

 private:
  QCommandLineParser m_parser;
  Action m_action = Action::run;
  QString m_error;
  bool m_background = false;
  QString m_link;
};

}  // namespace meridale
