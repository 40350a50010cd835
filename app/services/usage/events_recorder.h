#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/services/usage/event_record.h"
#include "app/services/usage/prefixed_preferences.h"

namespace meridale {

/// Usage events recorded by the screens.
namespace usage_events {
inline constexpr const char* kAppOpened = "event_app_opened";
inline constexpr const char* kSliderSlid = "event_slider_slid";
inline constexpr const char* kOtherSliderSlid = "event_other_slider_slid";
inline constexpr const char* kMyCustomTimePicked = "event_my_custom_time_picked";
inline constexpr const char* kOtherCustomTimePicked = "event_other_custom_time_picked";
inline constexpr const char* kEntityAdded = "event_entity_added";
inline constexpr const char* kEntityEdited = "event_entity_edited";
inline constexpr const char* kEntityDeleted = "event_entity_deleted";
inline constexpr const char* kEntityViewed = "event_entity_viewed";
inline constexpr const char* kLocationPreviewed = "event_location_previewed";
inline constexpr const char* kEntityReordered = "event_entity_reordered";
inline constexpr const char* kTagsFiltered = "event_tags_filtered";
}  // namespace usage_events

/// The local usage counters: one record per event in the preferences store, under a prefix
/// of its own. Listeners hear of every saved record except the first one after creation.
/// One process-wide instance; user-interface thread only.
class EventsRecorder {
 public:
  /// The prefix of the counters' keys. Sign-out's clear of the preferences must keep these
  /// keys: `reset` removes the known counters itself and the custom-time ones stay.
  static constexpr const char* kKeyPrefix = "usage_events.";
  /// The counters `clear` removes, in order.
  static const std::array<const char*, 10> kKnownEvents;

  using Listener = std::function<void()>;

  /// Service initialisation, again after sign-out: makes the instance over `store` (by
  /// default this application's preferences) unless there is one, and returns it.
  static QCoro::Task<EventsRecorder*> init(std::shared_ptr<PreferencesStore> store = nullptr);
  /// The instance; throws BadStateError "EventsRecorder not initialized" without one.
  static EventsRecorder& instance();
  /// Sign-out: clears the known counters of the instance, if any, and drops it (with its
  /// listeners). True when there was none or every removal succeeded.
  static QCoro::Task<bool> reset();
  /// Drops the instance and its listeners and leaves the counters stored, as the end of the
  /// process does; for tests that start the app several times in one process.
  static void close();

  /// Adds one to the event's counter (a new one starts at 1 with an empty "extra") and
  /// saves it; the store's success flag. Fails when the stored record cannot be read.
  QCoro::Task<bool> recordEvent(QString name);
  /// The stored record, none when the event was never recorded; fails for an unreadable one.
  QCoro::Task<std::optional<EventRecord>> getRecordFor(QString name);
  /// Writes the record under its name, then notifies the listeners.
  QCoro::Task<bool> saveRecord(EventRecord record);
  /// Removes the known counters; true when every removal succeeded.
  QCoro::Task<bool> clear();

  /// Registers a listener; the returned identifier removes it. Identifiers are never reused,
  /// not even by a later instance, so a stale one removes nothing.
  int addListener(Listener listener);
  void removeListener(int id);

 private:
  explicit EventsRecorder(std::shared_ptr<PreferencesStore> store);
  void notifyListeners();

  PrefixedPreferences m_preferences;
  bool m_skipNextNotification = true;
  std::map<int, Listener> m_listeners;
};

}  // namespace meridale
