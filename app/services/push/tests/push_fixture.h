#pragma once

#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/services/app_manager/tests/fake_auth_service.h"
#include "app/services/reminders/tests/fake_local_notifications.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/messaging/messaging_service.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale::test {

// A fixed time keeps results independent of the real clock; five minutes later is kPushNowMs + 5 *
// kPushMinuteMs, or 1'800'000'300'000.
inline constexpr qint64 kPushNowMs = 1'800'000'000'000;
inline constexpr qint64 kPushMinuteMs = 60'000;

// A message whose "data" entry is `payload` as JSON text, as the server sends it.
inline RemoteMessage pushMessage(const nlohmann::ordered_json& payload) {
  // dump() makes the entry a string, so readers take the path that parses JSON text.
  return RemoteMessage{.messageId = "m1", .data = {{"data", payload.dump()}}};
}

inline nlohmann::ordered_json cancelPayload(const std::string& reminderId,
                                            const std::optional<std::string>& userId) {
  nlohmann::ordered_json payload{{"type", "reminder-cancel"}, {"reminderId", reminderId}};
  // Without a userId the payload names nobody, and shouldHandlePush drops it.
  if (userId) payload["userId"] = *userId;
  return payload;
}

// A reminder push; `embedded` carries the reminder itself (its userId too).
inline nlohmann::ordered_json reminderPayload(const std::string& reminderId,
                                              const std::optional<std::string>& userId,
                                              const std::optional<Reminder>& embedded = {},
                                              bool alerting = false) {
  nlohmann::ordered_json payload{{"type", "reminder"},
                                 {"reminderId", reminderId},
                                 {"title", "Call Ana"},
                                 {"body", "About lunch"},
                                 {"alerting", alerting}};
  if (userId) payload["userId"] = *userId;
  // With userId left out, the embedded reminder's userId is what addressedUserOf falls back to.
  if (embedded) payload["reminder"] = embedded->toJson();
  return payload;
}

// This thread's storage over a preferences file of the test's own folder, a signed-in or
// signed-out auth layer, and the log.
struct PushFixture {
  PushFixture() {
    // Closes storage that may still be open on this thread before opening the test's own. The
    // members are already initialised here, so dir has its path.
    VellStorage::close();
    runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences.json"))));
  }
  // Runs before the members are destroyed, so storage closes while its folder still exists.
  ~PushFixture() { VellStorage::close(); }

  // Sets the user that resolveCurrentUid falls back to when auth is null or has nobody signed in.
  void storeLastUid(const std::string& uid) {
    runTask(VellStorage::instance().setString("last_uid", QString::fromStdString(uid)));
  }

  // Qt replaces the XXXXXX with random characters and by default removes the folder with the
  // object.
  QTemporaryDir dir{tempRoot() + "/push-XXXXXX"};
  LogCapture logs{false};
  FakeAuthService auth;
  FakeLocalNotifications facility;
};

}  // namespace meridale::test
