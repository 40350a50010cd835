// The host program: owns the Qt application and the channels, registers its plug-ins and hands
// control to the App library.
#include <unistd.h>

#include <QLoggingCategory>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main/app_entry.h"
#include "app/services/crash_reporting/meridale_application.h"
#include "host/command_line.h"
#include "host/local_timezone_plugin.h"
#include "host/platform_choice.h"
#include "host/quit_signals.h"
#include "host/single_instance.h"
#include "host/window_diagnostics_plugin.h"
#include "meridale_config.h"
#include "packages/channels/channel_registry.h"
#include "packages/vell_logger/standard_output.h"
#ifdef MERIDALE_TEST_CONTROL
#include "host/test_control/control_server.h"
#endif

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// Answers `--help` and `--version`, or says why the line is wrong; returns the exit code.
int answer(const meridale::CommandLine& commandLine, int argc, char** argv) {
  // Names the program in the usage line; no display is opened.
  const QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Meridale"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MERIDALE_VERSION));
  switch (commandLine.action()) {
    case meridale::CommandLine::Action::printHelp:
      std::fputs(qPrintable(commandLine.helpText()), stdout);
      return 0;
    case meridale::CommandLine::Action::printVersion:
      std::printf("Meridale %s\n", MERIDALE_VERSION);
      return 0;
    case meridale::CommandLine::Action::fail:
    case meridale::CommandLine::Action::run:
      break;
  }
  std::fprintf(stderr, "%s\n%s", qPrintable(commandLine.error()),
               qPrintable(commandLine.helpText()));
  return 1;
}

// As reopening the app from the desktop: restored, shown, raised and activated.
void reveal(QWidget& window) {
  meridale::debugPrint("revealWindow");
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
}

// Replaces this process with a new start of the same program and arguments; returns only when
// that fails.
int startAgain(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  std::perror("Meridale could not start again");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto mainEntered = std::chrono::steady_clock::now();
  // As given: the application object takes its own options out of argv.
  const std::vector<std::string> launchArguments(argv, argv + argc);
  // Before anything else: a request for help or the version only answers.
  const meridale::CommandLine commandLine(argumentsOf(argc, argv));
  if (commandLine.action() != meridale::CommandLine::Action::run)
    return answer(commandLine, argc, argv);
  if (const auto platform = meridale::chooseQtPlatform(qEnvironmentVariable("DISPLAY"),
                                                       qEnvironmentVariable("QT_QPA_PLATFORM"),
                                                       argumentsOf(argc, argv)))
    qputenv("QT_QPA_PLATFORM", platform->toLocal8Bit());

  // Before the application object and the boxes: a second launch only hands over.
  const QString link = commandLine.link();
  meridale::InstanceMessage message;
  if (!link.isEmpty()) message = {.kind = meridale::InstanceMessage::Kind::openLink, .link = link};
  meridale::SingleInstance instance(
      meridale::SingleInstance::socketPathFor(QStringLiteral(MERIDALE_APP_ID)));
  switch (instance.claim(message)) {
    case meridale::SingleInstance::Claim::handedOver:
      return 0;
    case meridale::SingleInstance::Claim::unanswered:
      std::fprintf(stderr, "Meridale is already running but does not answer.\n");
      return 1;
    case meridale::SingleInstance::Claim::primary:
      break;
  }

  // The program's own debug lines follow the console log; warnings still show.
  if (!meridale::consoleLogSwitchedOn())
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  meridale::MeridaleApplication application(argc, argv);
  const auto applicationMade = std::chrono::steady_clock::now();
  // A logout or `kill` closes the app as its Quit does, so its files are closed cleanly.
  const meridale::QuitSignals quitSignals;
  QApplication::setApplicationName(QStringLiteral("Meridale"));
  QApplication::setApplicationVersion(QStringLiteral(MERIDALE_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(MERIDALE_APP_ID));
  // The tray icon keeps the app alive with its window hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!instance.listen()) std::fprintf(stderr, "Meridale could not listen for later launches.\n");

  meridale::ChannelRegistry channels;
  const auto timezonePlugin = meridale::LocalTimezonePlugin::registerWith(channels);
  const auto windowPlugin = meridale::WindowDiagnosticsPlugin::registerWith(channels);
  meridale::StartupOptions options;
  options.cloud =
      meridale::cloudSetting(QCoreApplication::arguments(), qEnvironmentVariable("MERIDALE_CLOUD"));
  options.startInBackground = commandLine.startInBackground();
  options.initialLink = link;
  options.mainEnteredAt = mainEntered;
  options.applicationMadeAt = applicationMade;
  options.restart = [] { QCoreApplication::exit(meridale::kRestartExitCode); };
#ifdef MERIDALE_TEST_CONTROL
  // Several test "devices" share one cloud folder, each with its own data folder.
  options.cloudFolder = qEnvironmentVariable("MERIDALE_TEST_CLOUD_FOLDER");
#endif
  std::unique_ptr<meridale::AppStartup> app;
  // Connected before the app starts, so no later launch finds nobody listening; a link that
  // comes before the first screen waits inside openLink.
  QObject::connect(&instance, &meridale::SingleInstance::linkRequested, &instance,
                   [&app](const QString& opened) {
                     if (app) app->openLink(opened);
                   });
  app = meridale::runApp(
      channels,
      [&](QWidget& window) {
        windowPlugin->setWindow(&window);
        QObject::connect(&instance, &meridale::SingleInstance::revealRequested, &window,
                         [&window] { reveal(window); });
      },
      std::move(options));
#ifdef MERIDALE_TEST_CONTROL
  meridale::ControlServer control(*app);
  if (const QString socket = qEnvironmentVariable(meridale::ControlServer::kSocketVariable);
      !socket.isEmpty())
    control.listen(socket);
#endif
  const int code = QApplication::exec();
  if (code != meridale::kRestartExitCode) return code;
  // Its files closed, the new start finds nobody listening and takes over.
  app.reset();
  return startAgain(launchArguments);
}
