#include "app/main/app_entry.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/routing/router.h"
#include "app/window/window_operations.h"
#include "packages/local_timezone_watcher/timezone_signal.h"

namespace meridale {

namespace {

void reportFirstPaint(AppStartup& startup) {
  nlohmann::ordered_json report{
      {"firstPaintMs", startup.timeline().elapsedMs()},
      {"location", startup.router() ? startup.router()->currentLocation().toStdString() : ""},
      {"failed", startup.failure().has_value()},
      {"steps", startup.timeline().toJson()}};
  std::printf("%s\n", report.dump().c_str());
  std::fflush(stdout);
  QCoreApplication::quit();
}

}  // namespace

std::unique_ptr<AppStartup> runApp(ChannelRegistry& channels,
                                   const std::function<void(QWidget&)>& windowCreated,
                                   StartupOptions options) {
  attachTimezoneSignals(channels);
  options.windowChannel = &channels.methodChannel(WindowOperations::kWindowChannel);
  auto startup = std::make_unique<AppStartup>(std::move(options));
  if (windowCreated) windowCreated(startup->window());
  if (QCoreApplication::arguments().contains("--report-first-paint")) {
    QObject::connect(&startup->window(), &MainWindow::firstPaint, startup.get(),
                     [raw = startup.get()] { reportFirstPaint(*raw); });
  }
  // Runs until its first wait; the event loop carries it on. It never throws.
  startup->main();
  return startup;
}

}  // namespace meridale
