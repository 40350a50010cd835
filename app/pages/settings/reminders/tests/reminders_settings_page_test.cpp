/*
 * Drives the reminders page in a real window and checks what it lists, says and asks of its
 * services. The user and entities come from the fixture's store, while the reminders, their change
 * signal, cancelling and editing are fakes that record the requests. A test sets the list with
 * open(), acts through menus, keys or the confirmation sheet, and calls settle() so that pending
 * events, observers and animations catch up before it checks. Time stands still at kPageNow unless
 * a test moves it, which makes the expected texts exact.
 */
#include "app/pages/settings/reminders/reminders_settings_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/pages/settings/reminders/reminder_card.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/button_base.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/sky/sky.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "platform/box_store/box_store.h"
#include "tests/support/accessibility_audit.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

using namespace app_manager_test;

// 2027-01-15 10:20:30 UTC.
constexpr std::int64_t kPageNow = 1'800'008'430'000;
constexpr std::int64_t kPageMinute = 60'000;

Entity reminderPerson(const char* id, const char* zone, std::optional<std::string> name) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>(zone),
                {.name = std::move(name), .colorKey = "peacock", .iconKey = "work"});
}

// A pending reminder of u1 firing `inMinutes` from now, shown in New York.
Reminder pageReminder(const char* id, std::optional<std::string> entityId, std::int64_t inMinutes,
                      std::optional<std::int64_t> lead = std::nullopt) {
  Reminder r;
  r.id = id;
  r.userId = "u1";
  r.entityId = std::move(entityId);
  r.title = std::string("Call about ") + id;
  // With 30 minutes and a lead of 15, it fires at 10:50:30 UTC and its target is 11:05:30; without
  // a lead the two moments are the same.
  r.fireAtMs = kPageNow + inMinutes * kPageMinute;
  r.leadMinutes = lead;
  r.targetAtMs = r.fireAtMs + lead.value_or(0) * kPageMinute;
  r.displayTimeZone = "America/New_York";
  r.cloudEnabled = true;
  return r;
}

// The reminders service as the page sees it: a list the test sets and publishes, and what the
// page asked of it.
struct FakePageReminders {
  std::vector<Reminder> list;
  // QAction's public trigger stands in for the service's change signal.
  QAction published;
  std::vector<std::string> cancelled;
  struct Edit {
    std::optional<std::string> entityId;
    std::string userZone;
    std::string reminderId;
  };
  std::vector<Edit> edits;

  void publish(std::vector<Reminder> next) {
    // The list is replaced before the signal, because the page reads it again while trigger() is
    // still running.
    list = std::move(next);
    published.trigger();
  }
};

// u1 ("Me", Lisbon) with Ana (New York) and Bo (Buenos Aires, no name) on a 400x760 window in
// English on the virtual wall clock; the computer's zone is Tokyo.
class RemindersPageTest : public AppManagerTest {
 protected:
  RemindersPageTest() {
    auth.signInAs("u1");
    // The account and its entities must be in the cache before _initFromCache() reads them.
    cache("u1", account("u1", {"ana", "bo"}), reminderPerson("u1", "Europe/Lisbon", "Me"),
          {reminderPerson("ana", "America/New_York", "Ana"),
           reminderPerson("bo", "America/Argentina/Buenos_Aires", std::nullopt)});
    runTask(store->_initFromCache());
    store->completeUser();
    store->completeAccount();
    store->completeEntities();
    // The expected texts, such as "05:30", are in the 24-hour form.
    runTask(SettingsBox(*box).set(SettingsBox::kUse24HourFormat, true));
    time = std::make_unique<test::VirtualTime>(kPageNow);
    WallClock::setEnvironment(time->environment());
    // Provided on the window, so that widgets put into it later find them; animations on this
    // clock advance when settle() moves it.
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.setAutoFillBackground(true);
    useTheme(getLightTheme(0));
    window.resize(400, 760);
  }
  ~RemindersPageTest() override {
    // The page goes first by hand: as a child of `window` it would otherwise die after `fake`,
    // whose action and list its services use.
    delete page;
    // `time` is destroyed after this body, so the wall clock must let go of its environment here.
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  }

  void useTheme(AppTheme next) {
    theme.setTheme(std::move(next));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
  }

  RemindersPageServices services() {
    RemindersPageServices s;
    s.user = [this] { return store->user(); };
    s.entities = [this] { return store->entities(); };
    s.reminders = [this] { return fake.list; };
    s.followRevision = [this](QObject* context, std::function<void()> onChange) {
      return QObject::connect(&fake.published, &QAction::triggered, context,
                              [onChange = std::move(onChange)] { onChange(); });
    };
    // Removes the reminder and publishes, as the page drops a card on a publish and not on its own
    // request. The body never suspends, so it has finished when the call returns.
    s.cancelReminder = [this](std::string id) -> QCoro::Task<> {
      fake.cancelled.push_back(id);
      std::vector<Reminder> rest;
      for (const Reminder& r : fake.list)
        if (r.id != id) rest.push_back(r);
      fake.publish(std::move(rest));
      co_return;
    };
    s.edit = [this](QWidget*, std::optional<Entity> entity, ZonePtr zone,
                    Reminder reminder) -> QCoro::Task<> {
      fake.edits.push_back(
          {entity ? std::optional(entity->id()) : std::nullopt, zone->name(), reminder.id});
      co_return;
    };
    // Read at each call, so a test can move time on without a redraw.
    s.nowMs = [this] { return nowMs; };
    // Tokyo for the computer, Auckland as the fallback and Lisbon for the user differ, so a
    // mixed-up zone shows in the results.
    s.localZone = [] { return test::zone("Asia/Tokyo"); };
    s.systemZone = [] { return test::zone("Pacific/Auckland"); };
    return s;
  }

  // The list is set before the page is shown, as the first draw happens in its showEvent. A test
  // that opens another page deletes the former one and nulls `page` first.
  RemindersSettingsPage* open(std::vector<Reminder> reminders) {
    fake.list = std::move(reminders);
    page = new RemindersSettingsPage(*box, services());
    window.layout()->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    return page;
  }
  // Runs three rounds, since work done in one can queue more for the next, as when an event leads
  // to a redraw. Deferred deletions are sent explicitly because processEvents() leaves them to the
  // event loop. The time is split over the rounds and rounded up: settle(1000) advances 334 ms
  // three times, 1002 together, while settle() leaves the clock still.
  void settle(qint64 ms = 0) {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      WidgetObserver::flushAll();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (ms) clock.advance(ms / 3 + 1);
    }
  }
  std::vector<std::string> listedIds() const {
    std::vector<std::string> ids;
    for (ReminderCard* card : page->cards()) ids.push_back(card->reminder().id);
    return ids;
  }
  ReminderCard* card(const char* id) const {
    for (ReminderCard* card : page->cards())
      if (card->reminder().id == id) return card;
    return nullptr;
  }
  // Chooses the card's menu action named `name` ("Edit" or "Delete").
  void choose(ReminderCard* card, const QString& name) {
    // A failed ASSERT here leaves the helper, not the test that called it.
    ASSERT_TRUE(card);
    QMenu* menu = card->buildContextMenu();
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
      if (action->text() == name) action->trigger();
    // Deleted before settle(), where a redraw may delete the card and with it the menu it owns.
    delete menu;
    settle();
  }
  // Taps "confirm" or "cancel" of the confirmation sheet once it has risen.
  void answer(const char* button) {
    settle(StupidBottomSheet::kEnterMs);
    auto* pressed = window.findChild<ButtonBase*>(button);
    ASSERT_TRUE(pressed);
    pressed->simulateTap();
    settle(1000);
  }

  // Declared in the order of need: the store works in the directory, and the box comes from the
  // store. Destruction runs the other way.
  QTemporaryDir boxesDir;
  BoxStore boxes{boxesDir.path()};
  Box* box = runTask(boxes.openBox(SettingsBox::kBoxName));
  std::unique_ptr<test::VirtualTime> time;
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  QWidget window;
  FakePageReminders fake;
  RemindersSettingsPage* page = nullptr;
  std::int64_t nowMs = kPageNow;
};

TEST_F(RemindersPageTest, ListsUpcomingRemindersInTheServicesOrder) {
  // The cancelled and the fired one lie five minutes ahead, so status alone rules them out; `past`
  // is still pending and drops out by its time, 10:15:30 UTC.
  Reminder cancelled = pageReminder("cancelled", "ana", 5);
  cancelled.status = ReminderStatus::cancelled;
  Reminder fired = pageReminder("fired", "ana", 5);
  fired.status = ReminderStatus::fired;
  const Reminder past = pageReminder("past", "ana", -5);
  struct Case {
    const char* name;
    std::vector<Reminder> list;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"soonest first, equal times in the service's order",
       {pageReminder("a", "ana", 10), pageReminder("b", std::nullopt, 20),
        pageReminder("c", "bo", 20), past},
       {"a", "b", "c"}},
      {"none upcoming", {cancelled, fired, past}, {}},
      {"none at all", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.list);
    EXPECT_EQ(listedIds(), c.listed);
    EXPECT_EQ(page->showsEmptyState(), c.listed.empty());
    if (c.listed.empty()) {
      EXPECT_EQ(page->findChild<QLabel*>("EmptyTitle")->text(), "No reminders yet");
      EXPECT_EQ(page->findChild<QLabel*>("EmptyDescription")->text(),
                "Slide a clock to any time and tap Set Reminder to set one.");
    }
    // Deleted and nulled, so that neither the next open() nor the fixture's destructor meets the
    // old page.
    delete page;
    page = nullptr;
  }
}

TEST_F(RemindersPageTest, CardsNameWhoTheReminderIsForAndWhenInItsZone) {
  // Forty minutes from now is 11:00:30 UTC, which is 08:00 in Buenos Aires, three hours behind.
  Reminder buenosAires = pageReminder("bo", "bo", 40);
  buenosAires.displayTimeZone = "America/Argentina/Buenos_Aires";
  // The zone does not resolve, so its target of 11:10:30 UTC is shown as it is and labelled UTC.
  Reminder unknownZone = pageReminder("mars", "ana", 50);
  unknownZone.displayTimeZone = "Mars/Olympus_Mons";
  // In the lead case the reminder fires at 10:30:30 UTC and its target is an hour later, 11:30:30,
  // so the text says 06:30 and not 05:30.
  struct Case {
    const char* name;
    Reminder reminder;
    const char* title;
    const char* target;
  };
  // 10:20:30 UTC is 05:20 in New York and 07:20 in Buenos Aires.
  const Case cases[] = {
      {"own reminder", pageReminder("own", std::nullopt, 10), "You", "05:30 · Fri, Jan 15"},
      {"named entity", pageReminder("named", "ana", 10), "Ana", "05:30 in New York · Fri, Jan 15"},
      {"entity gone", pageReminder("gone", "removed", 10), "Unknown", "05:30 · Fri, Jan 15"},
      {"lead of an hour", pageReminder("lead", "ana", 10, 60), "Ana",
       "06:30 in New York · Fri, Jan 15 · 1 hour before"},
      // Bo has no name: the location's title, and no zone label.
      {"unnamed entity", buenosAires, "America/Argentina/Buenos_Aires", "08:00 · Fri, Jan 15"},
      {"zone the database lacks", unknownZone, "Ana", "11:10 in UTC · Fri, Jan 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open({c.reminder});
    ReminderCard* shown = card(c.reminder.id.c_str());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nameText(), c.title);
    EXPECT_EQ(shown->targetText(), c.target);
    // An id that the store has no entity for, as opposed to no id, which marks the user's own
    // reminder.
    const bool gone = c.reminder.entityId == "removed";
    EXPECT_EQ(shown->avatar()->objectName() == "MissingEntityAvatar", gone);
    delete page;
    page = nullptr;
  }
  EXPECT_EQ(ReminderCard::zoneLabel("America/Argentina/Buenos_Aires"), "Buenos Aires");
}

TEST_F(RemindersPageTest, SkyAndClockShowTheFireMomentInTheComputersTime) {
  Reminder reminder = pageReminder("r", "ana", 30, 15);
  reminder.displayTimeZone = "Asia/Tokyo";
  open({reminder});
  ReminderCard* shown = card("r");
  // Fires 10:50:30 UTC, 19:50 in Tokyo; the target is 15 minutes later.
  EXPECT_EQ(shown->clock()->params().time->instantMs, reminder.fireAtMs);
  // 10:50 UTC plus Tokyo's nine hours is 19:50: the clock shows the firing, while the target text
  // below adds the lead.
  EXPECT_EQ(shown->clock()->params().time->fields.hour, 19);
  EXPECT_EQ(shown->clock()->params().time->fields.minute, 50);
  EXPECT_EQ(shown->sky()->params().time->toMSecsSinceEpoch(), reminder.fireAtMs);
  EXPECT_EQ(shown->sky()->params().time->offsetFromUtc(), 9 * 3600);
  EXPECT_EQ(shown->targetText(), "20:05 in Tokyo · Fri, Jan 15 · 15 minutes before");
  EXPECT_GE(shown->height(), ReminderCard::kMinHeight);
}

TEST_F(RemindersPageTest, MenuIsOfferedOnlyWhileTheReminderIsUpcoming) {
  open({pageReminder("r", "ana", 1)});
  ReminderCard* shown = card("r");
  QMenu* menu = shown->buildContextMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Edit");
  EXPECT_EQ(menu->actions()[1]->text(), "Delete");
  delete menu;

  // The fire time passes with no redraw: the card stays, the menu does not.
  nowMs += 2 * kPageMinute;
  // The reminder was one minute ahead and is now one minute past. The card asks nowMs anew for a
  // menu, so it refuses without having been told.
  EXPECT_FALSE(shown->buildContextMenu());
  QContextMenuEvent event(QContextMenuEvent::Mouse, {10, 10}, shown->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(shown, &event);
  EXPECT_FALSE(event.isAccepted());
  EXPECT_EQ(listedIds(), std::vector<std::string>{"r"});
}

// The menu's items read on its own background in either theme, "Delete" in the error colour.
TEST_F(RemindersPageTest, TheMenuIsReadableInBothThemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    useTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    open({pageReminder("r", "ana", 1)});
    QMenu* menu = card("r")->buildContextMenu();
    ASSERT_TRUE(menu);
    // The menu is not popped up here: adjustSize() gives it the size that grab() and
    // actionGeometry() work with.
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    test::saveScreenshot(image, dark ? "reminder_menu_dark" : "reminder_menu_light");
    for (QAction* action : menu->actions()) {
      SCOPED_TRACE(action->text().toStdString());
      const QRect box = menu->actionGeometry(action);
      // Close to the item's corner, away from the text, the pixel gives the background.
      const QColor background = image.pixelColor(box.left() + 2, box.top() + 1);
      // Glyph edges are blended with the background, so the strongest contrast in the item stands
      // for the text colour. The search starts at 1, the ratio of a colour to itself.
      double best = 1;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
          best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
      EXPECT_GE(best, 4.5);
    }
    delete menu;
    delete std::exchange(page, nullptr);
  }
}

TEST_F(RemindersPageTest, DeleteCancelsOnlyWhenConfirmedWhilePageIsShown) {
  open({pageReminder("keep", "ana", 5), pageReminder("drop", "ana", 10)});
  choose(card("drop"), "Delete");
  EXPECT_EQ(window.findChild<QLabel*>("title")->text(), "Delete reminder?");
  EXPECT_EQ(window.findChild<QLabel*>("message")->text(),
            "You will not be notified about \"Call about drop\". This cannot be undone.");
  answer("cancel");
  EXPECT_TRUE(fake.cancelled.empty());

  choose(card("drop"), "Delete");
  answer("confirm");
  EXPECT_EQ(fake.cancelled, std::vector<std::string>{"drop"});
  EXPECT_EQ(listedIds(), std::vector<std::string>{"keep"});

  // The page closes while the question is open.
  choose(card("keep"), "Delete");
  // Lets the sheet rise, so that the question is open when the page is deleted.
  settle(StupidBottomSheet::kEnterMs);
  delete page;
  page = nullptr;
  settle(1000);
  // The sheet may have gone with the page, hence the condition. If its button is still there, a
  // tap must cancel nothing, as confirmCancel() finds its page pointer null.
  if (auto* confirm = window.findChild<ButtonBase*>("confirm")) confirm->simulateTap();
  settle(1000);
  EXPECT_EQ(fake.cancelled, std::vector<std::string>{"drop"});
}

// Each card is a Tab stop named by who, when and what; Enter edits, the menu key and
// Shift+F10 open its menu, Delete asks first, and the focus stays on the list after it.
TEST_F(RemindersPageTest, TheKeyboardReachesAndUsesEveryCard) {
  open({pageReminder("keep", "ana", 5), pageReminder("drop", "ana", 10)});
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList{});
  const QList<QWidget*> cycle = test::tabCycle(&window);
  for (ReminderCard* shown : page->cards()) {
    EXPECT_TRUE(cycle.contains(shown));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(shown);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name),
              QStringList({shown->nameText(), shown->targetText(),
                           QString::fromStdString(shown->reminder().title)})
                  .join(", "));
  }

  ReminderCard* drop = card("drop");
  drop->setFocus(Qt::TabFocusReason);
  QTest::keyClick(drop, Qt::Key_Return);
  // No settle() is needed: the key handler reaches the fake edit, which records at once, within
  // the key click.
  ASSERT_EQ(fake.edits.size(), 1u);
  EXPECT_EQ(fake.edits[0].reminderId, "drop");
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
    QTest::keyClick(drop, key, modifiers);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << key;
    EXPECT_EQ(menu->objectName(), "ReminderCardMenu");
    menu->close();
    settle();
    // The offscreen platform hands the activation back to no window after a pop-up.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QTest::keyClick(drop, Qt::Key_Delete);
  EXPECT_TRUE(fake.cancelled.empty());  // not before the answer
  answer("confirm");
  EXPECT_EQ(fake.cancelled, std::vector<std::string>{"drop"});
  // "drop" was second of two; its index is held to the last remaining card, which is "keep".
  EXPECT_EQ(QApplication::focusWidget(), card("keep"));
}

TEST_F(RemindersPageTest, EditOpensInTheUserZoneAndTheCardFollowsChanges) {
  const Reminder reminder = pageReminder("r", "ana", 30);
  // The second reminder names an entity the store lacks, so it must reach the sheet with none, as
  // checked below.
  open({reminder, pageReminder("gone", "removed", 40)});
  choose(card("r"), "Edit");
  choose(card("gone"), "Edit");
  ASSERT_EQ(fake.edits.size(), 2u);
  EXPECT_EQ(fake.edits[0].entityId, "ana");
  EXPECT_EQ(fake.edits[0].userZone, "Europe/Lisbon");
  EXPECT_EQ(fake.edits[1].entityId, std::nullopt);

  // The sheet saved a new time: the service publishes it.
  Reminder moved = reminder;
  moved.targetAtMs += 60 * kPageMinute;
  moved.fireAtMs += 60 * kPageMinute;
  // The ids are the same, so the cards are reused and given new values; the target moves from
  // 10:50:30 to 11:50:30 UTC, 06:50 in New York.
  fake.publish({moved, pageReminder("gone", "removed", 40)});
  settle();
  EXPECT_EQ(card("r")->targetText(), "06:50 in New York · Fri, Jan 15");

  // Renamed on another device.
  runTask(store->updateEntity(reminderPerson("ana", "America/New_York", "Ana María")));
  // The cache now holds the new name; reading it again publishes the entities as a listener
  // would.
  runTask(store->_initFromCache());
  // No reminder is published for the rename: the new name reaches the card through the page's
  // observer, which settle() flushes.
  settle();
  EXPECT_EQ(card("r")->nameText(), "Ana María");
}

TEST_F(RemindersPageTest, WithoutAUserThePageShowsTheEmptyState) {
  open({pageReminder("r", "ana", 30)});
  ASSERT_EQ(listedIds().size(), 1u);
  // Disposing takes the user away; the unchanged list is then published again, so the missing user
  // alone empties the page.
  runTask(store->dispose());
  fake.publish(fake.list);
  settle();
  EXPECT_TRUE(page->showsEmptyState());
  EXPECT_TRUE(page->cards().empty());
}

TEST_F(RemindersPageTest, ScreenshotsOfTheEmptyStateAndThreeCardsInBothThemes) {
  // The three differ in what a card has to draw: the user's own with a note and cloud delivery
  // off, an entity with a lead, and a missing entity in another zone.
  Reminder own = pageReminder("own", std::nullopt, 45);
  own.note = "Water the plants before the call.";
  own.cloudEnabled = false;
  const Reminder named = pageReminder("named", "ana", 120, 15);
  Reminder gone = pageReminder("gone", "removed", 600);
  gone.displayTimeZone = "Europe/Berlin";
  for (const bool dark : {false, true}) {
    // Set before open(), because the empty state takes its colours once, when it is built.
    useTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    const QString suffix = dark ? "_dark" : "_light";
    open({});
    test::saveScreenshot(window.grab().toImage(), "reminders_page_empty" + suffix);
    // Published into the open page, which goes from the empty state to the list; the 400 ms let
    // animations move on before the picture is taken.
    fake.publish({own, named, gone});
    settle(400);
    EXPECT_EQ(listedIds().size(), 3u);
    test::saveScreenshot(window.grab().toImage(), "reminders_page_cards" + suffix);
    delete page;
    page = nullptr;
  }
}

}  // namespace
}  // namespace meridale
