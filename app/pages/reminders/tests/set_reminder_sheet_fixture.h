/*
 * Drives the set-reminder sheet in tests, with a fake backend, a settable user and a controllable
 * clock in place of the real ones. A test opens a sheet with open() or edit(), works its controls
 * through tap(), type() and save(), then reads what the backend recorded. The sheet's result
 * arrives through the task kept in `shown`, which result() consumes once the sheet has closed.
 * Pending events, observers and virtual time move on only through settle(), which the other
 * helpers call for the test.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/app_manager/tests/fake_auth_service.h"
#include "app/services/reminders/reminders_service.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/button_base.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/reminders/set_reminder_bottom_sheet.h"
#include "app/ui/reminders/set_reminder_confirmation.h"
#include "app/ui/reminders/set_reminder_form.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/themed_page_test.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"
#include "tests/support/zone_fixtures.h"

namespace meridale::test {

/// The reminders service as the sheet sees it: permission answers the test sets, the requests
/// it was given, and the service's own rule for the next occurrence.
class FakeSetReminderBackend : public SetReminderBackend {
 public:
  // Read when a save checks permission; ensurePermission() answers from grantOnAsk and leaves this
  // value as it is.
  bool permitted = true;
  bool grantOnAsk = true;
  bool answerNone = false;
  bool scheduledHere = true;
  bool cloudDefault = true;
  /// Saves wait until `releaseSaves`, so a test can press again meanwhile.
  bool holdSaves = false;
  int permissionAsks = 0;
  std::vector<ReminderRequest> created;
  // Runs parallel to `created`: entry i holds the entity id passed with request i, or none for the
  // user's own reminder.
  std::vector<std::optional<std::string>> createdFor;
  std::vector<Reminder> updated;
  std::vector<ReminderRequest> updateRequests;

  QCoro::Task<bool> hasPermission() override { co_return permitted; }
  QCoro::Task<bool> ensurePermission(QWidget*) override {
    ++permissionAsks;
    co_return grantOnAsk;
  }
  QCoro::Task<std::optional<SavedReminder>> createReminder(
      ReminderRequest request, std::optional<std::string> entityId) override {
    // Recorded before the pause, so a test sees the request while the save is still held.
    created.push_back(request);
    createdFor.push_back(entityId);
    co_await pause();
    co_return answer(request, entityId);
  }
  QCoro::Task<std::optional<SavedReminder>> updateReminder(Reminder editing,
                                                           ReminderRequest request) override {
    updated.push_back(editing);
    updateRequests.push_back(request);
    co_await pause();
    co_return answer(request, editing.entityId);
  }
  ZonedMoment nextOccurrence(const ZonedMoment& picked, std::int64_t nowMs) const override {
    // Uses the real service's rule, so the rollover tests exercise the true calculation and not a
    // copy of it.
    return RemindersService::nextOccurrence(picked, nowMs);
  }
  bool cloudNotificationsEnabled() const override { return cloudDefault; }
  /// Lets a held save go on.
  void releaseSaves() {
    // Restarting the timer with 0 ms makes it fire on the next pass of the event loop. When no
    // save was ever held there is no gate and nothing happens.
    if (m_gate) m_gate->start(0);
  }

 private:
  QCoro::Task<> pause() {
    if (!holdSaves) co_return;
    // Held by the test, not by a real delay, which a loaded machine would outlast.
    auto gate = std::make_shared<QTimer>();
    gate->setSingleShot(true);
    gate->start(std::chrono::hours(1));
    // The coroutine keeps its own reference, so the awaited timer stays alive even if the fake is
    // reset and drops m_gate.
    m_gate = gate;
    co_await *gate;
  }
  std::optional<SavedReminder> answer(const ReminderRequest& request,
                                      const std::optional<std::string>& entityId) const {
    // Stands for a service that gives no result. The request has been recorded by then, so it
    // still counts as one save.
    if (answerNone) return std::nullopt;
    Reminder saved;
    saved.id = "saved";
    saved.userId = "u1";
    saved.entityId = entityId;
    saved.title = request.title;
    saved.targetAtMs = request.target.instantMs;
    // The lead time is not subtracted here: the reply fires at the target itself, whatever lead
    // the request carried.
    saved.fireAtMs = request.target.instantMs;
    saved.displayTimeZone = request.displayTimeZone;
    saved.cloudEnabled = request.cloudEnabled;
    return SavedReminder{saved, scheduledHere};
  }

  std::shared_ptr<QTimer> m_gate;
};

/// The signed-in user as an observable the sheet follows.
class UserSource {
 public:
  std::optional<Entity> read() const {
    // Reading through value() inside a binding registers the property as a dependency, which is
    // how a later set() reaches an observer.
    const auto& held = m_user.value();
    return held ? std::optional<Entity>(*held) : std::nullopt;
  }
  void set(std::optional<Entity> user) {
    // A new pointer for each user makes every sign-in count as a change, even with equal contents,
    // since the property compares pointers. Setting none twice is no change.
    m_user = user ? std::make_shared<const Entity>(std::move(*user)) : nullptr;
  }

 private:
  QProperty<std::shared_ptr<const Entity>> m_user;
};

// Builds an entity that "u1" administers. Only id, zone and name vary; a missing or blank name is
// allowed, so tests can check the title without one.
inline Entity namedEntity(const char* id, const char* zoneName, std::optional<std::string> name) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>(zoneName),
                {.name = std::move(name), .colorKey = "peacock", .iconKey = "work"});
}

/// A tall window (the whole form fits) in English, the user "u1" in Lisbon, the sheet's clock
/// and the wall clock at `kNow`, a settings box, a fake backend and recorded statistics.
class SetReminderSheetTest : public ThemedPageTest {
 public:
  // 2027-01-15 10:20:30 UTC.
  static constexpr std::int64_t kNow = 1'800'008'430'000;

  // The boxes need the temporary directory and `box` needs the opened store, so the member order
  // dir, boxes, box must stay.
  SetReminderSheetTest()
      : ThemedPageTest({440, 1180}),
        boxes(dir.path()),
        box(*runTask(boxes.openBox(SettingsBox::kBoxName))) {
    runTask(SettingsBox(box).set(SettingsBox::kSliderSoundEffects, false));
    // The expected texts read like "13:20", so the 24-hour clock is set here and not left to a
    // default.
    runTask(SettingsBox(box).set(SettingsBox::kUse24HourFormat, true));
    time = std::make_unique<VirtualTime>(nowMs);
    WallClock::setEnvironment(time->environment());
    user.set(namedEntity("u1", "Europe/Lisbon", "Me"));
    auth.signInAs("u1");
    runTask(StatService::init(auth, {.analytics = analytics}));
  }
  // Runs while all members still exist, which the sheets need because their services capture this
  // fixture.
  ~SetReminderSheetTest() override {
    // Sheets still open go before the clock they read.
    for (auto* sheet : window.findChildren<StupidBottomSheet*>()) delete sheet;
    StatService::dispose();
    // The environment in use came from `time`, so it is replaced before that member is destroyed.
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  }

  SetReminderBottomSheet::Services services() {
    SetReminderBottomSheet::Services s;
    s.backend = backend;
    s.user = [this] { return user.read(); };
    s.settings = &box;
    // Reads the member at each call, so a test moves the sheet's clock by assigning nowMs, even
    // while a sheet is open.
    s.nowMs = [this] { return nowMs; };
    s.openAllReminders = [this](QWidget*) { ++openedAll; };
    return s;
  }

  /// Opens a sheet for a new reminder and lets it rise.
  void open(std::optional<Entity> entity, ZonedMoment moment,
            std::optional<Reminder> existing = std::nullopt) {
    // Replaces the task of an earlier sheet, so a test that opens several in turn should take each
    // result first.
    shown.emplace(SetReminderBottomSheet::show(page, zone("Europe/Lisbon"), std::move(entity),
                                               moment, std::move(existing), services()));
    settle(StupidBottomSheet::kEnterMs);
  }
  void edit(std::optional<Entity> entity, Reminder reminder) {
    shown.emplace(SetReminderBottomSheet::edit(page, std::move(entity), zone("Europe/Lisbon"),
                                               std::move(reminder), services()));
    settle(StupidBottomSheet::kEnterMs);
  }
  /// The result of the sheet, once it has gone.
  std::optional<bool> result() {
    settle(1000);
    // A non-fatal check, since the fatal kind cannot be used in a function that returns a value.
    EXPECT_FALSE(window.findChild<SetReminderBottomSheet*>());
    // Moves the task out, so result() works once for each open() or edit().
    return runTask(std::move(*shown));
  }

  // Flushes the observers on both sides of the advance: earlier changes take effect before time
  // moves, and those made by timers during it are applied before the caller looks.
  void settle(qint64 ms = 0) {
    QCoreApplication::processEvents();
    WidgetObserver::flushAll();
    advanceAndSettle(ms);
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
  }

  QWidget& shownWindow() { return window; }
  SetReminderBottomSheet* sheet() const { return window.findChild<SetReminderBottomSheet*>(); }
  // Null both when no sheet is open and when the sheet has replaced its form with the
  // confirmation.
  SetReminderForm* form() const { return sheet() ? sheet()->form() : nullptr; }
  void tap(QWidget* button) {
    // A failure here leaves only tap(), not the calling test.
    ASSERT_TRUE(button);
    dynamic_cast<ButtonBase*>(button)->simulateTap();
    settle();
  }
  /// Presses Save and waits for the save to end.
  void save() {
    tap(form()->saveButton());
    // Does nothing unless holdSaves made the backend wait, so the same helper serves held and
    // immediate saves.
    backend->releaseSaves();
    settle(SetReminderBottomSheet::kResizeMs);
  }
  void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
    settle();
  }
  /// A moment `ms` from now, written in `zoneName`.
  ZonedMoment at(std::int64_t ms, const char* zoneName = "Europe/Berlin") const {
    // The number is the instant itself in epoch milliseconds, so callers add their offset to kNow
    // first.
    return {ms, zone(zoneName)};
  }
  std::vector<AnalyticsEvent> statistics(const std::string& name) const {
    std::vector<AnalyticsEvent> out;
    for (const AnalyticsEvent& event : analytics->events())
      if (event.name == name) out.push_back(event);
    return out;
  }

  QTemporaryDir dir{tempRoot() + "/set-reminder-XXXXXX"};
  BoxStore boxes;
  Box& box;
  std::int64_t nowMs = kNow;
  std::unique_ptr<VirtualTime> time;
  std::shared_ptr<FakeSetReminderBackend> backend = std::make_shared<FakeSetReminderBackend>();
  UserSource user;
  FakeAuthService auth;
  std::shared_ptr<EmbeddedAnalytics> analytics = std::make_shared<EmbeddedAnalytics>();
  // Holds true, false or none after the sheet closes; tests tell the ways of leaving apart by it.
  std::optional<QCoro::Task<std::optional<bool>>> shown;
  int openedAll = 0;
};

}  // namespace meridale::test
