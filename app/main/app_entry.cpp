/*
 * Ties the start-up object to its host: it attaches the channels, hands over the window, connects
 * the optional measuring tools and then sets start-up going. The order matters, since whatever
 * observes the window has to be in place before start-up runs.
 */
#include "app/main/app_entry.h"

#include <QCoreApplication>
#include <cstdio>

#include "app/main/frame_stats.h"
#include "app/routing/router.h"
#include "app/window/window_operations.h"
#include "packages/local_timezone_watcher/timezone_signal.h"

namespace meridale {

namespace {

using Clock = StartupTimeline::Clock;

// The moments before start-up began, in ms from its timeline's origin (negative).
struct HostMoments {
  // Empty when the host didn't pass the moment on; the report then shows null.
  std::optional<Clock::time_point> mainEntered, applicationMade;
};

void reportFirstPaint(AppStartup& startup, const HostMoments& host) {
  // Read when the first paint arrives, so the report has the state of that moment, with an empty
  // location if there is no router yet.
  const StartupTimeline& timeline = startup.timeline();
  const auto fromOrigin = [&](const std::optional<Clock::time_point>& at) -> nlohmann::json {
    return at ? nlohmann::json(timeline.msFromOrigin(*at)) : nlohmann::json();
  };
  nlohmann::ordered_json report{
      {"firstPaintMs", timeline.elapsedMs()},
      {"originNs", timeline.originNs()},
      {"mainMs", fromOrigin(host.mainEntered)},
      {"applicationMs", fromOrigin(host.applicationMade)},
      {"location", startup.router() ? startup.router()->currentLocation().toStdString() : ""},
      {"failed", startup.failure().has_value()},
      {"steps", startup.timeline().toJson()}};
  std::printf("%s\n", report.dump().c_str());
  // The line must be out before the application quits, even when stdout is a buffered pipe.
  std::fflush(stdout);
  QCoreApplication::quit();
}

}  // namespace

std::unique_ptr<AppStartup> runApp(ChannelRegistry& channels,
                                   const std::function<void(QWidget&)>& windowCreated,
                                   StartupOptions options) {
  attachTimezoneSignals(channels);
  options.windowChannel = &channels.methodChannel(WindowOperations::kWindowChannel);
  // Copied out now because the options are moved away in the next statement.
  const HostMoments host{options.mainEnteredAt, options.applicationMadeAt};
  auto startup = std::make_unique<AppStartup>(std::move(options));
  if (windowCreated) windowCreated(startup->window());
  // The start-up object is the parent of the statistics, so they are deleted with it.
  if (FrameStats::requested())
    startup->window().setFrameStats(new FrameStats(stderr, FrameStats::kPeriodMs, startup.get()));
  // Connected before main() runs, so the first paint can't be missed. With start-up as the context
  // object, the connection ends when start-up is destroyed, which keeps the raw pointer valid.
  if (QCoreApplication::arguments().contains("--report-first-paint")) {
    QObject::connect(&startup->window(), &MainWindow::firstPaint, startup.get(),
                     [raw = startup.get(), host] { reportFirstPaint(*raw, host); });
  }
  // Runs until its first wait; the event loop carries it on. It never throws.
  startup->main();
  return startup;
}

}  // namespace meridale
