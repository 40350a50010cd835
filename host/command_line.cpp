#include "host/command_line.h"

#include <algorithm>
#include <array>

#include "app/main/auth_action_link.h"
#include "platform/autostart/xdg_autostart.h"

namespace meridale {
namespace {

// The options Qt's application objects and its xcb platform read from the same line.
constexpr std::array kQtOptions = {
    "platform",   "platformpluginpath", "platformtheme", "plugin",     "qmljsdebugger",
    "qwindowgeometry", "qwindowicon",   "qwindowtitle",  "reverse",    "session",
    "testability", "display",           "geometry",      "title",      "icon",
    "name",       "visual",             "ncols",         "cmap",       "im",
    "inputstyle", "nograb",             "dograb",        "sync",       "style",
    "stylesheet", "widgetcount",        "fontengine",    "dialogs",
};

bool isQtOption(const QString& name) {
  // "-platform=offscreen" reaches here whole.
  const QString bare = name.section('=', 0, 0);
  return std::any_of(kQtOptions.begin(), kQtOptions.end(),
                     [&](const char* option) { return bare == QLatin1String(option); });
}

}  // namespace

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
  // The benches' start measurement; no user needs it.
  QCommandLineOption reportFirstPaint("report-first-paint");
  reportFirstPaint.setFlags(QCommandLineOption::HiddenFromHelp);
  m_parser.addOptions({help, version, cloud, background, reportFirstPaint});
  m_parser.addPositionalArgument("link", "A meridale: link to open, as from a mailed link.",
                                 "[link]");
  // Qt's own options are left for Qt; any other unknown option is a mistake worth saying.
  if (!m_parser.parse(arguments)) {
    const QStringList unknown = m_parser.unknownOptionNames();
    const auto notQts = std::find_if_not(unknown.begin(), unknown.end(), isQtOption);
    if (unknown.isEmpty() || notQts != unknown.end()) {
      m_action = Action::fail;
      m_error = unknown.isEmpty() ? m_parser.errorText()
                                  : QStringLiteral("Unknown option '%1'.").arg(*notQts);
      return;
    }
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
