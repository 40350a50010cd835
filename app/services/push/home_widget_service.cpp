/*
 * Logs calls to refresh home widgets and runs a named background task, opening storage before it
 * looks at the name and turning a std::exception into a false result.
 */
#include "app/services/push/home_widget_service.h"

#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"

namespace meridale {

QCoro::Task<> HomeWidgetService::updateHomeWidget(std::string debugLabel, bool, const AppManager*) {
  VellLogger::debug<HomeWidgetService>(
      "HomeWidgetService.updateHomeWidget called with debugLabel: " + debugLabel);
  co_return;
}

QCoro::Task<bool> HomeWidgetService::runBackgroundTask(std::string taskName) {
  try {
    // Opened inside the try, so a storage failure is logged and reported as false too.
    VellStorage* storage = co_await VellStorage::init(std::make_unique<SharedPreferencesBackend>());
    (void)storage;
    VellLogger::debug<HomeWidgetService>("Running background task: " + taskName);
    // A name other than "updateWidget" does nothing more and still ends in true.
    if (taskName == "updateWidget") co_await updateHomeWidget("backgroundTask");
  } catch (const std::exception& error) {
    VellLogger::error<HomeWidgetService>(
        "Background task failed",
        {.error = LogError(error), .data = nlohmann::ordered_json{{"task", taskName}}});
    co_return false;
  }
  co_return true;
}

void onWorkManagerCallback() { VellLogger::init(LogMode::enabled); }

}  // namespace meridale
