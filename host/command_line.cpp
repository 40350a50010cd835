#include "host/command_line.h"

#include "app/main/auth_action_link.h"
#include "platform/autostart/xdg_autostart.h"

namespace meridale {

CommandLine::CommandLine(const QStringList& arguments) {
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
  const QCommandLineOption cloud(
      "cloud",
      "The cloud to use: \"embedded\" (on this computer, the default) or the address of a "
      "meridale-cloud server. Overrides MERIDALE_CLOUD.",
      "address");
  const QCommandLineOption background(QString::fromLatin1(XdgAutostart::kBackgroundArgument).mid(2),
                                      "Start without a window: in the tray in tray mode.");
  m_parser.setApplicationDescription("Meridale, a world clock.");
  // Qt's own options are single-dash words: read as letters, "-reverse" would hold a "-v".
  m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  m_parser.addOptions({help, version, cloud, background});
  m_parser.addPositionalArgument("link", "A meridale: link to open, as from a mailed link.",
                                 "[link]");
  // Unknown options may be Qt's or a test build's; only a fault in one of ours stops the start.
  if (!m_parser.parse(arguments) && m_parser.unknownOptionNames().isEmpty()) {
    m_action = Action::fail;
    m_error = m_parser.errorText();
    return;
  }
  if (m_parser.isSet(help))
    m_action = Action::printHelp;
  else if (m_parser.isSet(version))
    m_action = Action::printVersion;
  m_background = m_parser.isSet(background);
  // The values of Qt's options land among the positional arguments too; they are no links.
  for (const QString& argument : m_parser.positionalArguments()) {
    if (AuthActionLink::isAppLink(argument)) {
      m_link = argument;
      break;
    }
  }
}

}  // namespace meridale
