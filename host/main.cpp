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
#include "app/main/auth_action_link.h"
#include "app/services/crash_reporting/meridale_application.h"
#include "host/local_timezone_plugin.h"
#include "host/platform_choice.h"
#include "host/quit_signals.h"
#include "host/single_instance.h"
#include "host/window_diagnostics_plugin.h"
#include "meridale_config.h"
#include "packages/channels/channel_registry.h"
#include "packages/vell_logger/standard_output.h"
#include "platform/autostart/xdg_autostart.h"
#ifdef MERIDALE_TEST_CONTROL
#include "host/test_control/control_server.h"
#endif

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// The link the desktop started the app with ("%u" of the desktop entry), if any.
QString linkArgument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (meridale::AuthActionLink::isAppLink(arguments[i])) return arguments[i];
  return {};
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
  if (const auto platform = meridale::chooseQtPlatform(qEnvironmentVariable("DISPLAY"),
                                                       qEnvironmentVariable("QT_QPA_PLATFORM"),
                                                       argumentsOf(argc, argv)))
    qputenv("QT_QPA_PLATFORM", platform->toLocal8Bit());

  // Before the application object and the boxes: a second launch only hands over.
  const QString link = linkArgument(argumentsOf(argc, argv));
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
  options.startInBackground = QCoreApplication::arguments().contains(
      QString::fromLatin1(meridale::XdgAutostart::kBackgroundArgument));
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
