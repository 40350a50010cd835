/*
 * Counts usage events in the preferences store and tells listeners when a record was written.
 * recordEvent reads the old JSON record through getRecordFor, adds one and passes the result to
 * saveRecord, which writes it and then calls notifyListeners. The single instance exists from init
 * until reset or close, and callers reach it through instance in between.
 */
#include "app/services/usage/events_recorder.h"

#include <algorithm>

#include "packages/tamsel/errors.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {
namespace {

// Never destroyed: triggers held in the service locator unregister after the statics of this
// file would otherwise be gone (a use-after-free at exit).
std::unique_ptr<EventsRecorder>& current() {
  static auto* recorder = new std::unique_ptr<EventsRecorder>;
  return *recorder;
}

}  // namespace

// clear compares stored keys with this list only, so an event whose count must go at sign-out has
// to be added here, and the array size with it.
const std::array<const char*, 10> EventsRecorder::kKnownEvents = {
    usage_events::kAppOpened,    usage_events::kSliderSlid,        usage_events::kOtherSliderSlid,
    usage_events::kEntityAdded,  usage_events::kEntityDeleted,     usage_events::kEntityEdited,
    usage_events::kEntityViewed, usage_events::kLocationPreviewed, usage_events::kEntityReordered,
    usage_events::kTagsFiltered,
};

EventsRecorder::EventsRecorder(std::shared_ptr<PreferencesStore> store)
    : m_preferences(std::move(store), QString::fromLatin1(kKeyPrefix)) {}

QCoro::Task<EventsRecorder*> EventsRecorder::init(std::shared_ptr<PreferencesStore> store) {
  auto& recorder = current();
  // With a recorder already in place the given store is ignored.
  if (!recorder) {
    if (!store) store = std::make_shared<PreferencesStore>();
    recorder.reset(new EventsRecorder(std::move(store)));
  }
  co_return recorder.get();
}

EventsRecorder& EventsRecorder::instance() {
  if (!current()) throw BadStateError("EventsRecorder not initialized");
  return *current();
}

QCoro::Task<bool> EventsRecorder::reset() {
  auto& recorder = current();
  bool cleared = true;
  if (recorder) cleared = co_await recorder->clear();
  // Dropped even when a removal failed; the false result is then the only sign that counters
  // remain.
  recorder.reset();
  co_return cleared;
}

void EventsRecorder::close() { current().reset(); }

QCoro::Task<bool> EventsRecorder::recordEvent(QString name) {
  VellLogger::debug<EventsRecorder>(("Recording event: " + name).toStdString());
  // An exception here ends the coroutine before saveRecord, so an unreadable record is not
  // overwritten by a fresh count of 1.
  const std::optional<EventRecord> old = co_await getRecordFor(name);
  // An extra already stored is carried over. A record with count 4 and no extra is saved as 5 with
  // an empty object.
  EventRecord next{name, (old ? old->count : 0) + 1,
                   old && old->extra ? *old->extra : nlohmann::ordered_json::object()};
  co_return co_await saveRecord(std::move(next));
}

QCoro::Task<std::optional<EventRecord>> EventsRecorder::getRecordFor(QString name) {
  const std::optional<QString> text = m_preferences.getString(name);
  if (!text) co_return std::nullopt;
  // Throws for text that is not JSON; the caller's task carries it.
  co_return EventRecord::fromJson(nlohmann::ordered_json::parse(text->toStdString()));
}

QCoro::Task<bool> EventsRecorder::saveRecord(EventRecord record) {
  const bool saved =
      m_preferences.setString(record.name, QString::fromStdString(record.toJson().dump()));
  // Comes after the write because a listener reads the counters back from the store. A false
  // result of the write does not stop it.
  notifyListeners();
  co_return saved;
}

QCoro::Task<bool> EventsRecorder::clear() {
  bool allRemoved = true;
  // keys() returns a list of its own, so removing inside the loop does not disturb the iteration.
  // A failed removal does not end the loop either.
  for (const QString& key : m_preferences.keys()) {
    const bool known = std::any_of(kKnownEvents.begin(), kKnownEvents.end(),
                                   [&](const char* name) { return key == QLatin1String(name); });
    if (known) allRemoved &= m_preferences.remove(key);
  }
  co_return allRemoved;
}

int EventsRecorder::addListener(Listener listener) {
  static int lastId = 0;
  m_listeners.emplace(++lastId, std::move(listener));
  return lastId;
}

void EventsRecorder::removeListener(int id) { m_listeners.erase(id); }

void EventsRecorder::notifyListeners() {
  // Swallows one notification per instance, spent by the first saveRecord whatever its event.
  if (m_skipNextNotification) {
    m_skipNextNotification = false;
    return;
  }
  // A listener may remove itself or another one while we go.
  const auto listeners = m_listeners;
  for (const auto& [id, listener] : listeners) {
    // The lookup in the live map skips a listener that an earlier one removed in this round. One
    // added during the round waits for the next save.
    if (m_listeners.contains(id)) listener();
  }
}

}  // namespace meridale
