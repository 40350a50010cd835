#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>
#include <optional>
#include <string>

namespace meridale {

class AppManager;

/// The home-widget hooks that saving an entity, a zone change, display settings and sign-out
/// call. This desktop has no home widgets, so they only log.
class HomeWidgetService {
 public:
  HomeWidgetService() = delete;

  /// Logs the call at debug level; `forceClear` and `appManager` are not used here.
  static QCoro::Task<> updateHomeWidget(std::string debugLabel, bool forceClear = false,
                                        const AppManager* appManager = nullptr);
  /// The address a home widget launched the app with: never one here.
  static std::optional<QUrl> initiallyLaunchedFromHomeWidget() { return std::nullopt; }
  /// The periodic background task: refreshes the widgets for "updateWidget"; true on success.
  static QCoro::Task<bool> runBackgroundTask(std::string taskName);
};

/// The periodic background-task entry: starts logging for the task's worker. This desktop has
/// no background-task runner to hand the task to, and nothing registers the entry.
void onWorkManagerCallback();

}  // namespace meridale
