#include "packages/local_timezone_watcher/local_timezone_watcher.h"

#include <QGuiApplication>
#include <algorithm>
#include <vector>

#include "packages/local_timezone/local_timezone.h"
#include "packages/local_timezone_watcher/timezone_signal.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {
namespace {

constexpr const char* kLibrary = "local_timezone_watcher";
constexpr const char* kNotifyingContext = "while notifying a local timezone listener of ";

struct WatcherState {
  std::vector<LocalTimezoneListener> listeners;
  // The last zone seen; none while unknown or stopped.
  ResolvedLocalTimezonePtr lastZone;
  bool running = false;
  QMetaObject::Connection resumeListener;
  EventSubscription signalSubscription;
};

// Never destroyed: listeners held in the service locator remove themselves after the
// statics of this file would otherwise be gone (a use-after-free at exit).
WatcherState& state() {
  static auto* watcher = new WatcherState;
  return *watcher;
}

// An unreadable zone becomes an event; any other error passes on.
std::shared_ptr<const LocalTimezoneEvent> readZone() {
  try {
    return std::make_shared<LocalTimezoneChanged>(LocalTimezone::getTimeZone());
  } catch (const LocalTimezoneUnavailableException& e) {
    return std::make_shared<LocalTimezoneUnavailable>(
        std::make_shared<LocalTimezoneUnavailableException>(e));
  }
}

ResolvedLocalTimezonePtr zoneOf(const LocalTimezoneEvent& event) {
  if (const auto* changed = dynamic_cast<const LocalTimezoneChanged*>(&event)) {
    return changed->timezone();
  }
  return nullptr;
}

void dispatch(const LocalTimezoneEvent& event) {
  // A copy: listeners added or removed during the calls do not change who hears this event.
  const std::vector<LocalTimezoneListener> listeners = state().listeners;
  for (const auto& listener : listeners) {
    try {
      listener(event);
    } catch (const std::exception& e) {
      VellLogger::error<LocalTimezoneWatcher>(
          kNotifyingContext + event.toString(),
          {.error = LogError(e), .data = nlohmann::ordered_json{{"library", kLibrary}}});
    } catch (...) {
      VellLogger::error<LocalTimezoneWatcher>(
          kNotifyingContext + event.toString(),
          {.error = LogError("unknown error"),
           .data = nlohmann::ordered_json{{"library", kLibrary}}});
    }
  }
}

void check() {
  const auto event = readZone();
  auto zone = zoneOf(*event);
  if (sameZone(zone, state().lastZone)) return;
  state().lastZone = std::move(zone);
  dispatch(*event);
}

void start() {
  WatcherState& watcher = state();
  if (watcher.running) return;
  // The first reading is not reported.
  watcher.lastZone = zoneOf(*readZone());
  watcher.running = true;
  if (qGuiApp != nullptr) {
    watcher.resumeListener = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged,
                                              [](Qt::ApplicationState appState) {
                                                if (appState == Qt::ApplicationActive) check();
                                              });
  }
  watcher.signalSubscription = timezoneSignals(check);
}

void stop() {
  WatcherState& watcher = state();
  watcher.running = false;
  watcher.signalSubscription.cancel();
  QObject::disconnect(watcher.resumeListener);
  watcher.resumeListener = {};
  watcher.lastZone = nullptr;
}

}  // namespace

void LocalTimezoneWatcher::addListener(LocalTimezoneListener listener) {
  state().listeners.push_back(std::move(listener));
  start();
}

void LocalTimezoneWatcher::removeListener(const LocalTimezoneListener& listener) {
  auto& listeners = state().listeners;
  const auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
  if (listeners.empty() && state().running) stop();
}

}  // namespace meridale
