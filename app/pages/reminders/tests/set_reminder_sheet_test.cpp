/*
 * Checks the set-reminder sheet from opening to closing: the default title, rollover of past
 * moments, lead times, saving, the confirmation and the drawing in both themes. Each test opens a
 * sheet at a moment relative to kNow, acts on it, and compares the widgets with the requests the
 * fake backend recorded. Expected times follow from kNow being 10:20:30 UTC in January, when
 * Lisbon shows 10:20 and Berlin 11:20. Tests that run several cases close each sheet before
 * opening the next, because the fixture finds the sheet by type and holds one result at a time.
 */
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "app/pages/reminders/tests/set_reminder_sheet_fixture.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
#include "app/ui/dropdown/dropdown_menu.h"
#include "app/ui/dropdown/dropdown_menu_layout.h"
#include "app/ui/dropdown/dropdown_route.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/entity_card/entity_card_header.h"
#include "app/ui/reminders/set_reminder_parts.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/tests/screenshot.h"
#include "packages/core/geo_name_model.h"
#include "tests/support/zone_name_cases.h"

namespace meridale {
namespace {

using test::namedEntity;

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kSheetMinuteMs = 60'000;

Entity ana() { return namedEntity("e1", "Europe/Berlin", "Ana"); }

// A pending reminder of u1, 3 hours from the fixture's now, shown in Berlin.
Reminder storedReminder(std::optional<std::string> entityId, std::string title) {
  Reminder r;
  r.id = "r1";
  r.userId = "u1";
  r.entityId = std::move(entityId);
  r.title = std::move(title);
  r.note = "Bring the slides";
  r.targetAtMs = test::SetReminderSheetTest::kNow + 3 * kHourMs;
  r.leadMinutes = 15;
  // Kept in step with leadMinutes: the target is 14:20 in Berlin, so the reminder fires at 14:05
  // there.
  r.fireAtMs = r.targetAtMs - 15 * kSheetMinuteMs;
  r.displayTimeZone = "Europe/Berlin";
  // The opposite of the fake's cloudDefault, so a test can tell the stored choice from the
  // default.
  r.cloudEnabled = false;
  return r;
}

class SetReminderSheet : public test::SetReminderSheetTest {
 protected:
  // What a card does after its slider moved: writes the store, then calls back.
  void slideTo(std::int64_t instantMs, const Entity& on) {
    // onTimeChanged() takes no argument, so the new moment has to be in the store before the call.
    sheet()->controls().setCustomDateTime(ZonedMoment{instantMs, on.location()}, on);
    sheet()->onTimeChanged();
    settle();
  }
  // Picks a lead time through the real menu. The name is matched against the item's value, such as
  // "oneHour", not the text shown, "1 hour before".
  void chooseLead(const char* name) {
    CustomDropdownButton* dropdown = form()->leadTimeDropdown();
    QTest::mouseClick(dropdown, Qt::LeftButton);
    // The route has to finish opening before its rows can be clicked.
    settle(DropdownMenuConfig::kAnimationMs);
    ASSERT_TRUE(dropdown->openRoute());
    for (DropdownMenuItemButton* row : dropdown->openRoute()->menu()->rows()) {
      if (row->item()->value() == name) QTest::mouseClick(row, Qt::LeftButton);
    }
    settle(DropdownMenuConfig::kAnimationMs);
  }
  QString wallTime(std::int64_t instantMs, const char* zoneName) const {
    const CivilTime civil = test::zone(zoneName)->fieldsAt(instantMs);
    // Pads both parts to two digits and drops the seconds, so 9:05:30 becomes "09:05".
    return QString("%1:%2").arg(civil.hour, 2, 10, QChar('0')).arg(civil.minute, 2, 10, QChar('0'));
  }
};

TEST_F(SetReminderSheet, DefaultTitleFollowsTheMomentUntilTypedOver) {
  open(ana(), at(kNow + 2 * kHourMs));  // 13:20 in Berlin
  QLineEdit* title = form()->titleField();
  EXPECT_EQ(title->text(), "It's 13:20 for Ana");
  slideTo(kNow + 3 * kHourMs, ana());
  EXPECT_EQ(title->text(), "It's 14:20 for Ana");

  // One typed character makes the title the user's own, so the next slide leaves the 14:20 in it
  // alone.
  type(title, "!");
  slideTo(kNow + 4 * kHourMs, ana());
  EXPECT_EQ(title->text(), "It's 14:20 for Ana!");

  // Blank at save: the default of the moment shown then.
  title->setText("   ");
  save();
  ASSERT_EQ(backend->created.size(), 1u);
  // Four hours after kNow is 14:20 UTC, 15:20 in Berlin. The field never showed this text, so it
  // has to be worked out at save.
  EXPECT_EQ(backend->created[0].title, "It's 15:20 for Ana");
}

TEST_F(SetReminderSheet, DefaultTitleNamesOnlyAnEntityWithAName) {
  struct Case {
    const char* name;
    std::optional<Entity> entity;
    const char* title;
  };
  const Case cases[] = {
      {"named", ana(), "It's 13:20 for Ana"},
      {"blank name keeps its card", namedEntity("e2", "Europe/Berlin", "  "), "It's 13:20 there"},
      // The user's own reminder is written in the user's zone, Lisbon.
      {"own", std::nullopt, "It's 12:20 there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The moment is written in the zone whose wall time the title should show: 12:20 UTC is 13:20
    // in Berlin and 12:20 in Lisbon.
    const char* zoneName = c.entity ? "Europe/Berlin" : "Europe/Lisbon";
    open(c.entity, at(kNow + 2 * kHourMs, zoneName));
    EXPECT_EQ(form()->titleField()->text(), c.title);
    EXPECT_EQ(form()->entityCard() != nullptr, c.entity.has_value());
    tap(form()->closeButton());
    // Also waits for the sheet to go, so the next case finds only its own.
    EXPECT_EQ(result(), std::nullopt);
  }
}

TEST_F(SetReminderSheet, EditingKeepsTheStoredTitleUnlessItIsTheOpeningDefault) {
  edit(ana(), storedReminder("e1", "Call Ana"));
  EXPECT_EQ(form()->titleField()->text(), "Call Ana");
  EXPECT_EQ(form()->messageField()->toPlainText(), "Bring the slides");
  EXPECT_EQ(sheet()->leadTime(), ReminderLeadTime::fifteenMinutes);
  // Comes from the stored reminder, although the backend's default for new reminders is on.
  EXPECT_FALSE(sheet()->sendToAllDevices());
  slideTo(kNow + 5 * kHourMs, ana());
  EXPECT_EQ(form()->titleField()->text(), "Call Ana");
  tap(form()->cancelButton());
  // Cancel answers false, whereas the close control answers none.
  EXPECT_EQ(result(), false);

  // 3 hours from now is 14:20 in Berlin: the stored title is the default of that moment.
  edit(ana(), storedReminder("e1", "It's 14:20 for Ana"));
  slideTo(kNow + 5 * kHourMs, ana());
  // A stored title equal to the default for its own moment is treated as untouched, so it follows
  // the slide to 15:20 UTC, 16:20 in Berlin. "Call Ana" above stayed put after the same slide.
  EXPECT_EQ(form()->titleField()->text(), "It's 16:20 for Ana");
}

TEST_F(SetReminderSheet, MomentsNotInTheFutureRollToTheSameWallTimeTomorrow) {
  // 2027-03-27 12:00 UTC: Berlin springs forward the following night.
  constexpr std::int64_t kBeforeSpring = 1'806'148'800'000;
  struct Case {
    const char* name;
    std::int64_t now;
    std::int64_t picked;
    bool rolled;
  };
  const Case cases[] = {
      {"exactly now", kNow, kNow, true},
      {"an hour ago", kNow, kNow - kHourMs, true},
      {"across the spring change", kBeforeSpring, kBeforeSpring - 3 * kHourMs, true},
      {"a second ahead", kNow, kNow + 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before opening, because the sheet judges the picked moment against this clock.
    nowMs = c.now;
    backend->created.clear();
    open(ana(), at(c.picked));
    EXPECT_EQ(form()->rolloverNotice()->isVisible(), c.rolled);
    save();
    ASSERT_EQ(backend->created.size(), 1u);
    const ZonedMoment target = backend->created[0].target;
    EXPECT_EQ(target.instantMs > c.picked, c.rolled);
    EXPECT_GT(target.instantMs, c.now);
    // An upper bound and not an equality, since the day across the spring change has only 23
    // hours.
    EXPECT_LE(target.instantMs - c.picked, 24 * kHourMs);
    // The rule that matters to the user: the date moves on, but the time on Berlin's clock stays.
    EXPECT_EQ(wallTime(target.instantMs, "Europe/Berlin"), wallTime(c.picked, "Europe/Berlin"));
    tap(sheet()->confirmation()->doneButton());
    EXPECT_EQ(result(), true);
  }
}

TEST_F(SetReminderSheet, ALeadPastTheTimeLeftCannotBeSaved) {
  open(ana(), at(kNow + 30 * kSheetMinuteMs));  // 10:50:30 in Lisbon
  EXPECT_FALSE(form()->fireTimeHint()->isVisible());
  chooseLead("oneHour");
  EXPECT_EQ(form()->leadTimeText(), "1 hour before");
  EXPECT_TRUE(form()->fireTimeHint()->isVisible());
  // 10:50 less one hour is 09:50, before the current 10:20.
  EXPECT_EQ(form()->fireTimeHint()->text(),
            "Fires at 09:50 your time, which has already passed. Pick a shorter lead time.");
  // The button loses its action, so a press cannot start a save with a fire moment in the past.
  EXPECT_FALSE(form()->saveButton()->hasAction());

  chooseLead("fifteenMinutes");
  // 10:50 less 15 minutes is 10:35, still a quarter of an hour ahead.
  EXPECT_EQ(form()->fireTimeHint()->text(), "Fires at 10:35 your time.");
  EXPECT_TRUE(form()->saveButton()->hasAction());

  // The clock passes the fire moment without a redraw: the press checks again.
  nowMs += 20 * kSheetMinuteMs;
  save();
  // The clock now reads 10:40:30, past the fire moment of 10:35:30. The button still had its
  // action when pressed, so the refusal comes from the check made at the press.
  EXPECT_TRUE(backend->created.empty());
  EXPECT_FALSE(form()->saveButton()->hasAction());
}

TEST_F(SetReminderSheet, CardsMoveTheMomentButNeverTheDisplayZone) {
  open(ana(), at(kNow + kHourMs));
  const std::int64_t before = sheet()->pickedTime().instantMs;
  // The user's own card is dragged, not Ana's, to show that moving the moment in Lisbon leaves
  // Berlin as the display zone.
  SunlightSlider* slider = form()->youCard()->slider();
  ASSERT_TRUE(slider);
  const QPointF from(slider->width() / 2.0, slider->height() / 2.0);
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    // `held` lists the buttons still down after the event, which is why the release passes an
    // empty set.
    QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  // Twenty moves of 4 pixels end at 80, where the release lands, so the release adds no further
  // movement.
  for (int dx = 4; dx <= 80; dx += 4)
    send(QEvent::MouseMove, from + QPointF(dx, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + QPointF(80, 0), {});
  settle();
  EXPECT_NE(sheet()->pickedTime().instantMs, before);
  EXPECT_EQ(sheet()->displayLocation()->name(), "Europe/Berlin");
  // The card that was moved becomes the focal entity, while the display zone checked above stays
  // with Ana.
  EXPECT_EQ(sheet()->controls().focalEntity()->id(), "u1");

  // A card that clears the store gets the pinned moment back at once.
  const std::int64_t pinned = sheet()->pickedTime().instantMs;
  // No settle() follows: the pinned moment has to be back before this call returns.
  sheet()->controls().setCustomDateTime(std::nullopt, std::nullopt);
  ASSERT_TRUE(sheet()->controls().customDateTime());
  EXPECT_EQ(sheet()->controls().customDateTime()->instantMs, pinned);

  save();
  ASSERT_EQ(backend->created.size(), 1u);
  EXPECT_EQ(backend->created[0].displayTimeZone, "Europe/Berlin");
  // Clearing the store must not cost the user the moment they dragged to, so the request carries
  // the pinned instant.
  EXPECT_EQ(backend->created[0].target.instantMs, pinned);
  EXPECT_EQ(backend->createdFor[0], "e1");
}

TEST_F(SetReminderSheet, CreatingSavesTheFormThenConfirmsAndLinksToAllReminders) {
  open(ana(), at(kNow + 2 * kHourMs));
  // Typed after the default title, so the field ends in two spaces; the request below holds the
  // title without them.
  type(form()->titleField(), "  ");
  form()->messageField()->setPlainText("  Bring the slides \n");
  chooseLead("fifteenMinutes");
  save();

  ASSERT_EQ(backend->created.size(), 1u);
  const ReminderRequest& request = backend->created[0];
  // The test never touches this choice, so the value is the backend's cloudDefault.
  EXPECT_TRUE(request.cloudEnabled);
  EXPECT_EQ(request.displayTimeZone, "Europe/Berlin");
  EXPECT_EQ(backend->createdFor[0], "e1");
  EXPECT_EQ(request.leadTime, ReminderLeadTime::fifteenMinutes);
  EXPECT_EQ(request.note, "Bring the slides");
  // The target stays the chosen moment; the lead travels separately in leadTime and is not
  // subtracted from it.
  EXPECT_EQ(request.target.instantMs, kNow + 2 * kHourMs);
  EXPECT_EQ(request.title, "It's 13:20 for Ana");

  SetReminderConfirmation* done = sheet()->confirmation();
  ASSERT_TRUE(done);
  // The confirmation takes the form's place in the same sheet, so form() is null from here on.
  EXPECT_FALSE(sheet()->form());
  EXPECT_EQ(done->title()->text(), "Reminder Created!");
  // The target is 12:20 in the user's Lisbon, and 15 minutes earlier is 12:05. The reminder's own
  // zone, Berlin, is not used for this text.
  EXPECT_EQ(done->message()->text(), "You will be notified at 12:05 your time.");
  EXPECT_TRUE(done->attentionNotice());
  const auto set = statistics("reminder_set");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].params["fan_out"], true);
  EXPECT_EQ(set[0].params["lead_time"], "fifteenMinutes");
  EXPECT_EQ(set[0].params["for_entity"], true);

  ASSERT_TRUE(done->viewAllButton());
  tap(done->viewAllButton());
  // Following the link still reports a saved reminder, the same as Done.
  EXPECT_EQ(result(), true);
  EXPECT_EQ(openedAll, 1);
}

TEST_F(SetReminderSheet, EditingKeepsTheEntityAndOffersNoLink) {
  edit(ana(), storedReminder("e1", "Call Ana"));
  save();
  ASSERT_EQ(backend->updated.size(), 1u);
  EXPECT_TRUE(backend->created.empty());
  // The whole stored reminder goes to the backend beside the new request, so its id and entity
  // survive the edit.
  EXPECT_EQ(backend->updated[0].id, "r1");
  EXPECT_EQ(backend->updateRequests[0].title, "Call Ana");
  EXPECT_FALSE(backend->updateRequests[0].cloudEnabled);
  EXPECT_EQ(sheet()->confirmation()->title()->text(), "Reminder Updated!");
  // Both the link and the attention notice belong to a newly created reminder; an update shows
  // neither.
  EXPECT_FALSE(sheet()->confirmation()->viewAllButton());
  EXPECT_FALSE(sheet()->confirmation()->attentionNotice());
  const auto updated = statistics("reminder_updated");
  ASSERT_EQ(updated.size(), 1u);
  // The stored reminder has cloudEnabled false, and the statistic reports that choice and not the
  // default.
  EXPECT_EQ(updated[0].params["fan_out"], false);
}

TEST_F(SetReminderSheet, SaveStopsWithoutPermissionOrResultAndRunsOnce) {
  struct Case {
    const char* name;
    bool permitted, granted, answerNone;
    int asks;
    size_t saves;
  };
  const Case cases[] = {
      {"permission refused", false, false, false, 1, 0},
      {"permission granted on asking", false, true, false, 1, 1},
      {"no result from the service", true, true, true, 0, 1},
  };
  for (const Case& c : cases) {
    // The fake is reset in place at the start of each case, which also clears its counters, so
    // asks and saves below belong to this case alone.
    SCOPED_TRACE(c.name);
    *backend = test::FakeSetReminderBackend();
    backend->permitted = c.permitted;
    backend->grantOnAsk = c.granted;
    backend->answerNone = c.answerNone;
    open(ana(), at(kNow + kHourMs));
    type(form()->titleField(), " typed");
    save();
    EXPECT_EQ(backend->permissionAsks, c.asks);
    EXPECT_EQ(backend->created.size(), c.saves);
    // A save that reached the backend counts as confirmed only if the backend also returned a
    // reminder.
    const bool confirmed = c.saves == 1 && !c.answerNone;
    EXPECT_EQ(sheet()->isSaved(), confirmed);
    EXPECT_FALSE(sheet()->isSaving());
    if (!confirmed) {
      // After a failed save the form is still there with the typed text, so the user can try again
      // without losing it.
      EXPECT_EQ(form()->titleField()->text(), "It's 12:20 for Ana typed");
      EXPECT_TRUE(form()->cancelButton()->hasAction());
    }
    // A confirmed save has replaced the form, so the way out depends on the outcome. The cast
    // gives both branches a common type.
    tap(form() ? static_cast<QWidget*>(form()->closeButton())
               : sheet()->confirmation()->doneButton());
    result();
  }

  // A second press while the first save runs does nothing.
  *backend = test::FakeSetReminderBackend();
  backend->holdSaves = true;
  open(ana(), at(kNow + kHourMs));
  // Uses tap() and not the fixture's save(), which would release the held request at once.
  tap(form()->saveButton());
  EXPECT_TRUE(sheet()->isSaving());
  EXPECT_FALSE(form()->cancelButton()->hasAction());
  EXPECT_FALSE(form()->leadTimeDropdown()->isEnabled());
  // Calls the sheet directly, past the button, so the guard is shown to sit in save() itself and
  // not just in the disabled control.
  sheet()->save();
  // Presses once more and then releases the gate; the first save finishes and remains the only one
  // recorded.
  save();
  EXPECT_EQ(backend->created.size(), 1u);
}

TEST_F(SetReminderSheet, ConfirmationSaysWhenThisDeviceCouldNotSchedule) {
  // The reminder is saved and confirmed all the same; only the message changes, replacing the time
  // with a warning.
  backend->scheduledHere = false;
  open(ana(), at(kNow + kHourMs));
  save();
  EXPECT_EQ(sheet()->confirmation()->message()->text(),
            "This device could not schedule its notification, so it will not notify you here.");
}

TEST_F(SetReminderSheet, ClosesWithTrueFalseOrNone) {
  struct Case {
    const char* name;
    std::function<void(SetReminderSheet&)> leave;
    std::optional<bool> result;
  };
  // Builds a way of leaving that first saves and then presses a button of the confirmation, which
  // does not exist before the save.
  auto confirmThen = [](QWidget* (*button)(SetReminderConfirmation*)) {
    return [button](SetReminderSheet& t) {
      t.save();
      t.tap(button(t.sheet()->confirmation()));
    };
  };
  const Case cases[] = {
      {"done", confirmThen([](SetReminderConfirmation* c) -> QWidget* { return c->doneButton(); }),
       true},
      {"view all",
       confirmThen([](SetReminderConfirmation* c) -> QWidget* { return c->viewAllButton(); }),
       true},
      {"cancel", [](SetReminderSheet& t) { t.tap(t.form()->cancelButton()); }, false},
      {"close control", [](SetReminderSheet& t) { t.tap(t.form()->closeButton()); }, std::nullopt},
      {"barrier",
       [](SetReminderSheet& t) {
         // A point near the top left corner lies outside the panel at the bottom, so the click
         // lands on the barrier.
         QTest::mouseClick(t.shownWindow().findChild<StupidBottomSheet*>(), Qt::LeftButton, {},
                           QPoint(10, 10));
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(ana(), at(kNow + kHourMs));
    c.leave(*this);
    // True means a reminder was saved, false that the user cancelled, and none that the sheet was
    // dismissed without an answer.
    EXPECT_EQ(result(), c.result);
  }
}

TEST_F(SetReminderSheet, EditingAReminderWhoseEntityIsGoneUsesItsStoredZone) {
  Reminder reminder = storedReminder("gone", "Call Bo");
  reminder.displayTimeZone = "Asia/Tokyo";
  // Without an entity the zone could fall back to the user's Lisbon; the stored Tokyo has to win.
  edit(std::nullopt, reminder);
  EXPECT_FALSE(form()->entityCard());
  EXPECT_TRUE(form()->youCard());
  EXPECT_EQ(sheet()->displayLocation()->name(), "Asia/Tokyo");
  save();
  ASSERT_EQ(backend->updated.size(), 1u);
  // The id is kept although no entity was found for it, so saving does not turn the reminder into
  // the user's own.
  EXPECT_EQ(backend->updated[0].entityId, "gone");
  EXPECT_EQ(backend->updateRequests[0].displayTimeZone, "Asia/Tokyo");
}

TEST_F(SetReminderSheet, AnEntityWhoseZoneDoesNotResolveKeepsTheStoredZone) {
  for (const test::ZoneNameCase& c : test::zoneNameCases()) {
    SCOPED_TRACE(c.label);
    // Only the zone name varies between cases. The rest of the place is fixed, so a difference in
    // the result comes from whether that name resolves.
    const Entity odd(
        "e1", "u1", {{"u1", Role::admin}},
        std::make_shared<GeoNameModel>(9, "Elsewhere", "Nowhere", "XX", c.name, 40.7, -74.0),
        {.name = "Ana"});
    Reminder reminder = storedReminder("e1", "Call Ana");
    edit(odd, reminder);
    ASSERT_TRUE(form()->entityCard());
    EXPECT_EQ(form()->entityCard()->header()->unknownZoneText(),
              c.known ? "" : "Unknown time zone");
    // A name that resolves is taken from the entity; otherwise the sheet falls back to the Berlin
    // zone stored with the reminder.
    EXPECT_EQ(sheet()->displayLocation()->name(), c.known ? c.name : "Europe/Berlin");
    QTest::mouseClick(shownWindow().findChild<StupidBottomSheet*>(), Qt::LeftButton, {},
                      QPoint(10, 10));
    EXPECT_EQ(result(), std::nullopt);
  }
}

TEST_F(SetReminderSheet, NeedsASignedInUserWhileOpen) {
  user.set(std::nullopt);
  open(ana(), at(kNow + kHourMs));
  // With nobody signed in no sheet appears, and the task yields none.
  EXPECT_FALSE(sheet());
  EXPECT_EQ(test::runTask(std::move(*shown)), std::nullopt);

  user.set(namedEntity("u1", "Europe/Lisbon", "Me"));
  open(ana(), at(kNow + kHourMs));
  ASSERT_TRUE(sheet());
  // Signing out under an open sheet: the change reaches it through the observed property when
  // settle() flushes the observers, and it closes with none.
  user.set(std::nullopt);
  settle();
  EXPECT_EQ(result(), std::nullopt);
}

TEST_F(SetReminderSheet, TheFormShowsTheSheetBehindItNotTheWindowPalette) {
  // The app leaves the window's palette as the desktop gives it; a form that fills its own
  // background shows it as a light block behind dark-theme text.
  theme.setTheme(getDarkTheme(0));
  QPalette palette = window.palette();
  // Magenta stands out from the theme's colours, so a pixel of it can only come from the window's
  // palette.
  palette.setColor(QPalette::Window, Qt::magenta);
  window.setPalette(palette);
  open(ana(), at(kNow + kHourMs));
  settle(SetReminderBottomSheet::kResizeMs);
  auto* scroll = form()->findChild<QScrollArea*>("FormScroll");
  ASSERT_TRUE(scroll);
  // The viewport's place is mapped into window coordinates because the grab is taken from the
  // window, with everything behind the form included.
  const QRect area(scroll->viewport()->mapTo(&window, QPoint()), scroll->viewport()->size());
  const QImage shot = window.grab(area).toImage();
  int foreign = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) foreign += shot.pixelColor(x, y) == QColor(Qt::magenta);
  EXPECT_EQ(foreign, 0);
}

TEST_F(SetReminderSheet, AFormTooTallForTheWindowScrollsUnderAThinBarInTheSheetsColours) {
  // The desktop's bar takes the window palette: a light track with arrows on the dark sheet.
  theme.setTheme(getDarkTheme(0));
  // Well below the fixture's height of 1180, where the whole form fits, so it has to scroll. Set
  // before opening so the sheet is laid out for it.
  window.resize(440, 720);
  open(ana(), at(kNow + kHourMs));
  settle(SetReminderBottomSheet::kResizeMs);
  auto* scroll = form()->findChild<QScrollArea*>("FormScroll");
  ASSERT_TRUE(scroll);
  const QScrollBar* bar = scroll->verticalScrollBar();
  // A fatal check, since the pixel count below would pass without meaning if no bar were drawn.
  ASSERT_TRUE(bar->isVisible());
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_LE(bar->width(), 6);
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "set_reminder_form_scrolling_dark");
  // Widget coordinates serve as image pixels here, which holds at a device pixel ratio of 1.
  const QRect area(bar->mapTo(&window, QPoint()), bar->size());
  int light = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      light += shot.pixelColor(x, y).lightness() > 140;
  EXPECT_EQ(light, 0);
  // Scrolled to the end, for a look at the handle at the foot of its track.
  scroll->verticalScrollBar()->setValue(bar->maximum());
  settle();
  test::saveScreenshot(window.grab().toImage(), "set_reminder_form_scrolled_dark");
}

TEST_F(SetReminderSheet, ScreenshotsOfTheFormAndTheConfirmationInBothThemes) {
  // Light comes first because the dark theme and palette are not undone within the loop.
  for (const bool dark : {false, true}) {
    if (dark) {
      theme.setTheme(getDarkTheme(0));
      QPalette palette = window.palette();
      // The window behind the sheet takes the dark surface colour, so the picture does not show a
      // desktop-coloured background.
      palette.setColor(QPalette::Window, theme.theme().colors.surface);
      window.setPalette(palette);
    }
    const QString suffix = dark ? "_dark" : "_light";
    // An hour in the past brings up the rollover notice, so the picture includes it.
    open(ana(), at(kNow - kHourMs));
    chooseLead("fifteenMinutes");
    settle(SetReminderBottomSheet::kResizeMs);
    EXPECT_TRUE(form()->rolloverNotice()->isVisible());
    test::saveScreenshot(window.grab().toImage(), "set_reminder_form" + suffix);
    save();
    settle(SetReminderBottomSheet::kResizeMs);
    ASSERT_TRUE(sheet()->confirmation()->attentionNotice());
    test::saveScreenshot(window.grab().toImage(), "set_reminder_confirmation" + suffix);
    tap(sheet()->confirmation()->doneButton());
    // Waits for the sheet to go before the next theme opens its own.
    result();
  }
}

}  // namespace
}  // namespace meridale
