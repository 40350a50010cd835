/*
 * Keeps notifications in memory so that a test can read and script them directly. A scheduled
 * request waits in `pending` until it is shown, cancelled or replaced; no timer fires it when its
 * moment comes. Failures and answers are set through public members before the call they should
 * affect. A click travels the other way, through the callback that a successful initialize stored.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <map>
#include <stdexcept>

#include "packages/core/reminder.h"
#include "packages/tamsel/completer.h"
#include "platform/notifications/local_notifications.h"

namespace meridale::test {

// The facility in memory: requests by id, what was shown, scripted answers and failures.
class FakeLocalNotifications : public LocalNotifications {
 public:
  QCoro::Task<> initialize(TapCallback onTap) override {
    ++initializations;
    // Counts down, so a value of 1 fails the first call and lets the second succeed; a failed call
    // stores no callback.
    if (failInitializations > 0) {
      --failInitializations;
      throw std::runtime_error("store is locked");
    }
    this->onTap = std::move(onTap);
    co_return;
  }
  QCoro::Task<> scheduleAt(int id, qint64 atMs, NotificationContent content) override {
    pending[id] = {atMs, std::move(content)};
    co_return;
  }
  QCoro::Task<> show(int id, NotificationContent content) override {
    // Showing an id uses up its scheduled request. scheduleAt leaves `shown` alone, so an id shown
    // before and scheduled again is in both maps.
    pending.erase(id);
    shown[id] = std::move(content);
    co_return;
  }
  QCoro::Task<> cancel(int id) override {
    // Thrown before anything is recorded, so a failed cancel leaves the list and both maps
    // unchanged.
    if (failCancel) throw std::runtime_error("bus gone");
    // Recorded even for an id in neither map, so the list counts calls rather than notifications
    // removed.
    cancelled.push_back(id);
    pending.erase(id);
    shown.erase(id);
    co_return;
  }
  QCoro::Task<std::vector<PendingNotificationRequest>> pendingRequests() override {
    if (failListing) throw std::runtime_error("disk I/O error");
    std::vector<PendingNotificationRequest> out;
    for (const auto& [id, request] : pending) {
      out.push_back({id, request.second.title, request.second.body, request.second.payload});
    }
    for (const auto& extra : foreign) out.push_back(extra);
    co_return out;
  }
  QCoro::Task<std::optional<NotificationLaunchDetails>> launchDetails() override {
    // A copy: QCoro moves from what co_return names.
    std::optional<NotificationLaunchDetails> answer = launch;
    co_return answer;
  }
  QCoro::Task<std::optional<bool>> areEnabled() override {
    co_return m_permission == NotificationPermission::allowed;
  }
  QCoro::Task<bool> requestPermission() override {
    ++requests;
    // Suspends until the test completes `systemAnswer`. A refusal leaves the permission as it was,
    // and a grant emits no permissionChanged, unlike setPermission.
    const bool answer = co_await systemAnswer.future();
    if (answer) m_permission = NotificationPermission::allowed;
    co_return answer;
  }
  NotificationPermission permission() override { return m_permission; }
  void setPermission(NotificationPermission permission) override {
    m_permission = permission;
    emit permissionChanged();
  }
  QCoro::Task<bool> hasNotificationServer() override { co_return server; }

  // Clicks the notification of `id` as the desktop would.
  void click(int id) {
    std::optional<QString> payload;
    // An id that was not shown, or one with an empty payload, is still clicked, but with no
    // payload.
    if (auto it = shown.find(id); it != shown.end() && !it->second.payload.isEmpty())
      payload = it->second.payload;
    onTap({id, payload});
  }

  TapCallback onTap;
  std::map<int, std::pair<qint64, NotificationContent>> pending;
  std::map<int, NotificationContent> shown;
  std::vector<PendingNotificationRequest> foreign;  // requests of other origins
  std::vector<int> cancelled;
  std::optional<NotificationLaunchDetails> launch;
  Completer<bool> systemAnswer;
  int initializations = 0;
  int failInitializations = 0;
  int requests = 0;
  bool failCancel = false;
  bool failListing = false;
  bool server = true;

 private:
  NotificationPermission m_permission = NotificationPermission::notAsked;
};

// A pending reminder firing at `fireAtMs`.
inline Reminder sampleReminder(std::string id, qint64 fireAtMs) {
  Reminder r;
  r.id = std::move(id);
  r.userId = "user-1";
  r.title = "Call Ana";
  r.note = "About lunch";
  r.targetAtMs = fireAtMs;
  r.fireAtMs = fireAtMs;
  r.displayTimeZone = "Europe/Lisbon";
  // Created one hour (3,600,000 ms) before it fires.
  r.createdAtMs = fireAtMs - 3'600'000;
  return r;
}

}  // namespace meridale::test
