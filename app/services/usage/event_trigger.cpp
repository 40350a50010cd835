/*
 * Starts a callback three seconds after a usage counter is saved, if at least one condition on the
 * counters holds. triggerOnEvents packs triggers, callback, log prefix and delay function into one
 * shared Registration and adds a listener to the recorder. Each notification starts evaluate
 * detached, which asks the triggers and hands the callback to the delay function. The listener
 * lives in the recorder, so the recorder must exist first, and a new recorder needs a new
 * registration.
 */
#include "app/services/usage/event_trigger.h"

#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

#include "app/services/usage/events_recorder.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {
namespace {

constexpr std::chrono::seconds kCallbackDelay{3};

void printLine(const QString& line) { debugPrint(line.toStdString()); }

// Shared by the listener, a running evaluate and a delayed callback, so triggers and callback
// outlive a removal that comes while one of them is pending.
struct Registration {
  std::vector<std::shared_ptr<EventTrigger>> triggers;
  std::function<QCoro::Task<>()> callback;
  QString prefix;
  DelayedCall delayedCall;
};

// Takes the pointer by value: the coroutine frame must own the registration, because the listener
// that started it may be erased before it resumes.
QCoro::Task<> evaluate(std::shared_ptr<Registration> registration) {
  // Start every check before awaiting any, so they run side by side.
  std::vector<QCoro::Task<bool>> checks;
  checks.reserve(registration->triggers.size());
  for (const auto& trigger : registration->triggers) checks.push_back(trigger->shouldTrigger());
  bool any = false;
  // `|=` does not short-circuit, so the remaining checks are awaited even after a true one. Two
  // true answers still give one callback, and an empty trigger list gives none.
  for (auto& check : checks) any |= co_await std::move(check);
  if (!any) {
    printLine(registration->prefix + "Trigger skipped! Conditions not met.");
    co_return;
  }
  printLine(registration->prefix + "Callback triggered!");
  printLine(registration->prefix + "Delaying trigger callback!");
  // Removing the listener does not cancel this call, and the conditions are not checked again when
  // the delay ends.
  registration->delayedCall(kCallbackDelay,
                            [registration] { startDetached(registration->callback()); });
}

}  // namespace

// Virtual so that a subclass can count something else, as SliderTrigger does, and keep the rule in
// shouldTrigger.
QCoro::Task<qint64> EventRecordCountTrigger::getCount() {
  const std::optional<EventRecord> record =
      co_await EventsRecorder::instance().getRecordFor(m_event);
  co_return record ? record->count : 0;
}

MinimumEventRecordedTrigger::MinimumEventRecordedTrigger(QString event, qint64 minimumCount,
                                                         bool repeat, bool wasTriggered)
    : EventRecordCountTrigger(std::move(event)),
      m_minimumCount(minimumCount),
      m_repeat(repeat),
      m_wasTriggered(wasTriggered) {
  // A zero would make the remainder in shouldTrigger a division by zero.
  if (minimumCount < 1) throw std::invalid_argument("minimumCount must be at least 1");
}

QCoro::Task<bool> MinimumEventRecordedTrigger::shouldTrigger() {
  const qint64 count = co_await getCount();
  const std::string method = event().isEmpty()
                                 ? "MinimumEventRecordedTrigger"
                                 : "MinimumEventRecordedTrigger#" + event().toStdString();
  VellLogger::debug<MinimumEventRecordedTrigger>(
      "Should trigger?", {.data = nlohmann::ordered_json{{"event", event().toStdString()},
                                                         {"totalCount", count},
                                                         {"minimumCount", m_minimumCount},
                                                         {"repeat", m_repeat},
                                                         {"wasTriggered", m_wasTriggered}},
                          .method = method});
  // Zero is a multiple of every minimum, so without this line an event never recorded would pass.
  // With a minimum of 3, the counts 3 and 6 answer true and 4 answers false.
  if (count < 1) co_return false;
  // Counts only grow, so the remainder is never negative here.
  co_return count % m_minimumCount == 0;
}

DelayedCall qtDelayedCall() {
  return [](std::chrono::milliseconds delay, std::function<void()> callback) {
    // The application object is the timer's context: the callback runs in its thread and is
    // dropped if the object is destroyed first.
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(callback));
  };
}

std::function<void()> triggerOnEvents(std::vector<std::shared_ptr<EventTrigger>> triggers,
                                      std::function<QCoro::Task<>()> callback, QString name,
                                      DelayedCall delayedCall) {
  auto registration = std::make_shared<Registration>(Registration{
      std::move(triggers), std::move(callback), "[" + name + "] ", std::move(delayedCall)});
  EventsRecorder& recorder = EventsRecorder::instance();
  const int id = recorder.addListener([registration] { startDetached(evaluate(registration)); });
  printLine(registration->prefix + "Trigger registered.");
  return [id, prefix = registration->prefix] {
    // Looked up at removal time, as a captured reference would dangle after a reset. Calling the
    // remover while no recorder exists throws BadStateError.
    EventsRecorder& owner = EventsRecorder::instance();
    printLine(prefix + "Trigger removed.");
    owner.removeListener(id);
  };
}

}  // namespace meridale
