#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// Seams for the shell services that other issues build (crash reporting, statistics, usage
// events, tick sound, window utilities, theme and language). Each is one call that does
// nothing yet; start-up calls them where their step is.

namespace meridale {

/// The theme mode of the root view.
enum class ThemeMode { light, dark, system };

}  // namespace meridale

namespace meridale::stand_in {

/// The toolkit's and the dispatcher's global error hooks.
inline void installErrorHooks() {}

/// Starts crash reporting and runs `body` inside it.
inline QCoro::Task<> runInsideCrashReporting(std::function<QCoro::Task<>()> body) {
  co_await body();
}

/// Starts loading the tick sound; not awaited.
inline void startTickSound() {}

inline QCoro::Task<> initStatistics() { co_return; }
inline void logAppOpenStatistic() {}
inline QCoro::Task<> initUsageEvents() { co_return; }
inline void recordUsageEvent(const QString& name) {}

/// The place-search backend client.
inline QCoro::Task<> initBackendClient() { co_return; }

inline QCoro::Task<> cacheWindowToolbarHeight() { co_return; }

/// The saved theme mode; none is read yet, so start-up uses dark.
inline QCoro::Task<std::optional<ThemeMode>> savedThemeMode() { co_return std::nullopt; }

/// The language choice over the box "settings".
class LocaleController {};

}  // namespace meridale::stand_in
