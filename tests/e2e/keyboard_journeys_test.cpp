// A person who uses only the keyboard: every key arrives as a person's would, at the window
// that has the keyboard, and goes to whatever the app holds as its focus.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

QString shownText(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

bool press(AppProcess& app, const char* key, bool shift = false) {
  return app.request({{"cmd", "press"}, {"key", key}, {"shift", shift}}).value("ok", false);
}

bool typeKeys(AppProcess& app, const QString& text) {
  return app.request({{"cmd", "press"}, {"text", text.toStdString()}}).value("ok", false);
}

Json focusOf(AppProcess& app) {
  return app.request({{"cmd", "page"}}).value("page", Json::object()).value("focus", Json());
}

// The first control of the query that shows, as the control socket names it.
std::string idOf(AppProcess& app, const Json& query) {
  const Json found = app.waitFor(query);
  return found.is_object() ? found.value("id", "") : "";
}

// The focus is on a control of the page that shows: not hidden, not under a layer, and the
// window holds it.
::testing::AssertionResult focusOnShownControl(AppProcess& app) {
  const Json page = app.request({{"cmd", "page"}}).value("page", Json::object());
  const Json focus = page.value("focus", Json());
  if (!page.value("activeWindow", false))
    return ::testing::AssertionFailure() << "no window of the app is active";
  if (!focus.is_object()) return ::testing::AssertionFailure() << "nothing has the focus";
  if (!focus.value("reached", false))
    return ::testing::AssertionFailure() << "the focus is on a hidden control: " << focus.dump();
  return ::testing::AssertionSuccess();
}

// Presses Tab until the focus is on a control `matches` accepts; false (and a test failure)
// when it never comes there.
bool tabTo(AppProcess& app, const std::function<bool(const Json&)>& matches, const char* what,
           int limit = 60) {
  for (int tab = 0; tab < limit; ++tab) {
    const Json focus = focusOf(app);
    if (focus.is_object() && matches(focus)) return true;
    press(app, "Tab");
    QTest::qWait(60);
  }
  ADD_FAILURE() << "Tab never reached " << what << "; the focus is on " << focusOf(app).dump()
                << "\n"
                << app.describeScreen();
  return false;
}

bool tabToId(AppProcess& app, const std::string& id, const char* what) {
  if (id.empty()) {
    ADD_FAILURE() << "no " << what << " shows\n" << app.describeScreen();
    return false;
  }
  return tabTo(
      app, [&](const Json& focus) { return focus.value("id", "") == id; }, what);
}

bool tabToText(AppProcess& app, const QString& text, const char* className) {
  return tabTo(
      app,
      [&](const Json& focus) {
        return shownText(focus["text"]) == text && shownText(focus["class"]) == className &&
               focus.value("enabled", false);
      },
      qPrintable(text));
}

Json guidedCard(int index) { return {{"class", "meridale::DemoGuidedCard"}, {"index", index}}; }

bool tabToName(AppProcess& app, const std::string& name) {
  return tabTo(
      app, [&](const Json& focus) { return focus.value("name", "") == name; }, name.c_str());
}

// Tab onto a place field opens the location search, which takes the typing; Tab then reaches
// the result, and Return picks it.
bool searchByKeys(AppProcess& app, const QString& query, const QString& result) {
  if (!tabTo(
          app,
          [](const Json& focus) {
            return shownText(focus["name"]) == "CitySelectorField Focus Node";
          },
          "the location search"))
    return false;
  typeKeys(app, query);
  const Json tile = {{"class", "meridale::GeoNameTile"},
                     {"in", {{"class", "meridale::LocationSearchView"}}}};
  if (app.waitFor({{"text", result.toStdString()}, {"in", tile}}, 15000).is_null()) {
    ADD_FAILURE() << "the search found no " << result.toStdString() << "\n" << app.describeScreen();
    return false;
  }
  if (!tabTo(
          app,
          [&](const Json& focus) {
            return shownText(focus["class"]) == "meridale::GeoNameTile" &&
                   shownText(focus["text"]).contains(result);
          },
          "the result"))
    return false;
  press(app, "Return");
  if (!eventually(
          [&] {
            return app.find({{"class", "meridale::LocationSearchView"}}).empty();
          },
          5000)) {
    ADD_FAILURE() << "the location search stayed open\n" << app.describeScreen();
    return false;
  }
  return true;
}

// The home page's sign posts take the keys until they are dismissed, as a person would.
void dismissSignPostsByKeys(AppProcess& app) {
  for (int shown = 0; shown < 4 && !app.waitFor({{"name", "SignPostDismiss"}}, 1500).is_null();
       ++shown) {
    if (!tabToName(app, "SignPostDismiss")) return;
    press(app, "Return");
    eventually([&] { return app.find({{"name", "SignPostTapLayer"}}).empty(); }, 3000);
  }
}

// From home: the add button, the search, Next and Save.
bool addPlaceByKeys(AppProcess& app, const QString& query, const QString& result) {
  dismissSignPostsByKeys(app);
  if (!tabToText(app, "Add New", "meridale::SecondaryButton")) return false;
  press(app, "Return");
  if (!app.reaches("/create")) return false;
  EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
      << "on the add page: " << focusOnShownControl(app).message();
  if (!searchByKeys(app, query, result)) return false;
  if (!tabToText(app, "Next", "meridale::PrimaryButton")) return false;
  press(app, "Return");
  if (app.waitFor({{"text", "Save"}, {"class", "meridale::PrimaryButton"}}).is_null()) return false;
  if (!tabToText(app, "Save", "meridale::PrimaryButton")) return false;
  press(app, "Return");
  return app.reaches("/home");
}

// On home: the place's slider stepped by arrows to a quarter hour, "Set Reminder", the
// notifications asked for once, Save and Done.
bool setReminderByKeys(AppProcess& app, const QString& place) {
  const int index = int(cardNames(app).indexOf(place));
  if (index < 0) {
    ADD_FAILURE() << "no card " << place.toStdString() << "\n" << app.describeScreen();
    return false;
  }
  dismissSignPostsByKeys(app);
  const Json card = {{"class", "meridale::EntityCard"}, {"index", index}};
  if (!tabToId(app, idOf(app, {{"class", "meridale::SunlightSlider"}, {"in", card}}),
               "the place's slider"))
    return false;
  press(app, "Right");
  const Json remind = {{"name", "SetReminder"}};
  if (app.waitFor(remind, 5000).is_null()) {
    ADD_FAILURE() << "an arrow on the slider offered no reminder\n" << app.describeScreen();
    return false;
  }
  if (!tabTo(
          app, [](const Json& focus) { return shownText(focus["text"]) == "Set Reminder"; },
          "Set Reminder"))
    return false;
  press(app, "Return");
  const Json form = {{"name", "SetReminderForm"}};
  const Json enable = {{"name", "EnableNotificationsButton"}};
  if (!eventually([&] { return !app.find(form).empty() || !app.find(enable).empty(); })) {
    ADD_FAILURE() << "\"Set Reminder\" opened no sheet\n" << app.describeScreen();
    return false;
  }
  if (app.find(form).empty()) {
    if (!tabToName(app, "EnableNotificationsButton")) return false;
    press(app, "Return");
    const Json offer = {{"text", "Deliver reminders after you log in?"}};
    if (!eventually([&] { return !app.find(form).empty() || !app.find(offer).empty(); }))
      return false;
    if (!app.find(offer).empty()) {
      if (!tabToName(app, "confirm")) return false;
      press(app, "Return");
    }
    if (app.waitFor(form).is_null()) return false;
  }
  EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
      << "on the reminder form: " << focusOnShownControl(app).message();
  if (!tabToName(app, "SaveButton")) return false;
  press(app, "Return");
  if (app.waitFor({{"name", "ConfirmationTitle"}}).is_null()) return false;
  if (!tabToName(app, "DoneButton")) return false;
  press(app, "Return");
  return eventually([&] { return app.find({{"name", "SetReminderBottomSheet"}}).empty(); });
}

// Home, Settings, Reminders: the card is deleted from the keyboard, after the confirmation.
bool deleteReminderByKeys(AppProcess& app) {
  if (!tabToText(app, "Settings", "meridale::SecondaryButton")) return false;
  press(app, "Return");
  if (!app.reaches("/settings")) return false;
  if (!tabTo(
          app, [](const Json& focus) { return shownText(focus["text"]).contains("Reminders"); },
          "the reminders row"))
    return false;
  press(app, "Return");
  if (!app.reaches("/settings/reminders")) return false;
  if (!tabTo(
          app,
          [](const Json& focus) { return shownText(focus["class"]) == "meridale::ReminderCard"; },
          "the reminder card"))
    return false;
  press(app, "Delete");
  if (app.waitFor({{"name", "confirm"}}, 5000).is_null()) {
    ADD_FAILURE() << "Delete asked nothing\n" << app.describeScreen();
    return false;
  }
  if (!tabToName(app, "confirm")) return false;
  press(app, "Return");
  if (!eventually([&] { return app.find({{"class", "meridale::ReminderCard"}}).empty(); })) {
    ADD_FAILURE() << "the card stayed\n" << app.describeScreen();
    return false;
  }
  EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
      << "after the deletion: " << focusOnShownControl(app).message();
  return true;
}

// The names of the cards from the top of the page down: a moved card keeps its place among the
// widgets, which is what cardNames counts in.
QStringList namesTopDown(AppProcess& app) {
  std::vector<std::pair<int, QString>> placed;
  const QStringList names = cardNames(app);
  const Json cards = app.find({{"class", "meridale::EntityCard"}});
  for (qsizetype i = 0; i < names.size() && i < qsizetype(cards.size()); ++i)
    placed.emplace_back(cards[size_t(i)]["rect"][1].get<int>(), names[i]);
  std::sort(placed.begin(), placed.end());
  QStringList order;
  for (const auto& [top, name] : placed) order << name;
  return order;
}

// On home: reorder mode from its toolbar button, the first card of the list moved down by Alt+Down
// on its slider, and reorder mode left again. The names in their new order, or none when it fails.
std::optional<QStringList> reorderByKeys(AppProcess& app) {
  const QStringList before = namesTopDown(app);
  if (before.size() < 2) {
    ADD_FAILURE() << "too few cards to reorder\n" << app.describeScreen();
    return std::nullopt;
  }
  dismissSignPostsByKeys(app);
  const Json reorder = {{"text", "Reorder"}, {"class", "meridale::SecondaryButton"}};
  const Json first = {{"class", "meridale::EntityCard"},
                      {"index", int(cardNames(app).indexOf(before.front()))}};
  // Reorder mode shows the cards' handles in place of their clocks.
  const auto reordering = [&] {
    return app.find({{"class", "meridale::ClockWidget"}, {"in", first}}).empty();
  };
  if (!tabToId(app, idOf(app, reorder), "the reorder button")) return std::nullopt;
  press(app, "Return");
  if (!eventually(reordering, 5000)) {
    ADD_FAILURE() << "Return on the reorder button showed no handles\n" << app.describeScreen();
    return std::nullopt;
  }
  const std::string slider = idOf(app, {{"class", "meridale::SunlightSlider"}, {"in", first}});
  if (!tabToId(app, slider, "the first card's slider")) return std::nullopt;
  app.request({{"cmd", "press"}, {"key", "Down"}, {"alt", true}});
  QStringList wanted = before;
  wanted.swapItemsAt(0, 1);
  if (!eventually([&] { return namesTopDown(app) == wanted; }, 5000)) {
    ADD_FAILURE() << "Alt+Down left the cards as " << namesTopDown(app).join(", ").toStdString()
                  << "\n"
                  << app.describeScreen();
    return std::nullopt;
  }
  EXPECT_EQ(focusOf(app).value("id", ""), slider) << "the moved card lost the focus";
  if (!tabToId(app, idOf(app, reorder), "the reorder button")) return std::nullopt;
  press(app, "Return");
  if (!eventually([&] { return !reordering(); })) {
    ADD_FAILURE() << "reorder mode stayed on\n" << app.describeScreen();
    return std::nullopt;
  }
  return wanted;
}

const Json kShowSeconds = {{"text", "Show seconds"}, {"class", "meridale::KitCheckBox"}};

bool showsSeconds(AppProcess& app) {
  const Json row = app.waitFor(kShowSeconds);
  return row.is_object() && row.value("checked", false);
}

// From a settings page: Escape back to the hub, App Settings, and "Show seconds" switched by
// Space.
bool showSecondsByKeys(AppProcess& app) {
  press(app, "Escape");
  if (!app.reaches("/settings")) return false;
  if (!tabTo(
          app, [](const Json& focus) { return shownText(focus["text"]).contains("App Settings"); },
          "the App Settings row"))
    return false;
  press(app, "Return");
  if (!app.reaches("/settings/app")) return false;
  if (showsSeconds(app)) {
    ADD_FAILURE() << "seconds show before the switch";
    return false;
  }
  if (!tabToId(app, idOf(app, kShowSeconds), "the \"Show seconds\" switch")) return false;
  press(app, "Space");
  if (!eventually([&] { return showsSeconds(app); }, 5000)) {
    ADD_FAILURE() << "Space left the switch off\n" << app.describeScreen();
    return false;
  }
  return true;
}

// Welcome, setup with a place found by typing, the demo's three steps and the tray question.
bool onboardByKeyboard(AppProcess& app) {
  if (!app.reaches("/welcome")) return false;
  if (!tabToText(app, "Get Started", "meridale::PrimaryButton")) return false;
  press(app, "Return");
  if (!app.reaches("/setup")) return false;
  EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
      << "after the welcome page: " << focusOnShownControl(app).message();

  if (!searchByKeys(app, "New York", "New York City")) return false;
  if (app.waitFor({{"class", "meridale::AutoDetectTimezoneTile"}}).is_null()) {
    ADD_FAILURE() << "the pick did not reach the setup page\n" << app.describeScreen();
    return false;
  }
  EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
      << "after the search closed: " << focusOnShownControl(app).message();
  if (!tabToText(app, "Next", "meridale::PrimaryButton")) return false;
  press(app, "Return");
  if (!app.reaches("/demo", 30000)) return false;
  app.snapshot("keyboard-demo");
  EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
      << "on the demo: " << focusOnShownControl(app).message();

  // The own slider, then the place's, each stepped by an arrow.
  const Json slider = {{"class", "meridale::SunlightSlider"}};
  Json mine = slider, place = slider;
  mine["in"] = guidedCard(2);
  place["in"] = guidedCard(1);
  if (!tabToId(app, idOf(app, mine), "the own slider")) return false;
  press(app, "Right");
  if (!tabToId(app, idOf(app, place), "the place's slider")) return false;
  press(app, "Left");
  // The own clock opens the picker; its OK counts.
  if (!tabToId(app, idOf(app, {{"class", "meridale::ClockWidget"}, {"in", guidedCard(2)}}),
               "the own clock"))
    return false;
  press(app, "Return");
  if (app.waitFor({{"class", "meridale::ModalEntry"}}, 5000).is_null()) {
    ADD_FAILURE() << "Return on the clock opened no picker\n" << app.describeScreen();
    return false;
  }
  if (!tabToText(app, "OK", "meridale::PrimaryButton")) return false;
  press(app, "Return");
  if (!eventually([&] { return app.find({{"class", "meridale::ModalEntry"}}).empty(); }, 5000))
    return false;
  if (!tabToText(app, "Next", "meridale::PrimaryButton")) return false;
  app.snapshot("keyboard-demo-done");
  press(app, "Return");
  if (!app.reaches("/accessibility?onboarding=true")) return false;
  EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
      << "on the tray question: " << focusOnShownControl(app).message();
  if (!tabToText(app, "Skip", "meridale::SecondaryButton")) return false;
  press(app, "Return");
  return app.reaches("/home");
}

// The first run, then a place added, a reminder set on it and deleted again, a card moved and a
// setting changed; the next start shows the order and the setting kept.
TEST(KeyboardJourney, TheFirstRunAndEverydayTasksWithKeysAlone) {
  Device device;
  QStringList order;
  {
    AppProcess app(device);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(onboardByKeyboard(app));
    EXPECT_TRUE(eventually([&] { return bool(focusOnShownControl(app)); }, 3000))
        << "on the home page: " << focusOnShownControl(app).message();
    app.snapshot("keyboard-home");
    ASSERT_TRUE(addPlaceByKeys(app, "lisb", "Lisbon"));
    ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }));
    ASSERT_TRUE(setReminderByKeys(app, "Lisbon"));
    app.snapshot("keyboard-reminder-set");
    // The own card stays pinned below the list: a second place gives the list two cards.
    ASSERT_TRUE(addPlaceByKeys(app, "toky", "Tokyo"));
    ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Tokyo"); }));
    const std::optional<QStringList> moved = reorderByKeys(app);
    ASSERT_TRUE(moved);
    order = *moved;
    app.snapshot("keyboard-reordered");
    ASSERT_TRUE(deleteReminderByKeys(app));
    ASSERT_TRUE(showSecondsByKeys(app));
    app.quit();
  }
  AppProcess app(device, {}, "again");
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.reaches("/home"));
  EXPECT_TRUE(eventually([&] { return namesTopDown(app) == order; }))
      << "the cards start as " << namesTopDown(app).join(", ").toStdString();
  app.expectOk({{"cmd", "go"}, {"location", "/settings/app"}});
  ASSERT_TRUE(app.reaches("/settings/app"));
  EXPECT_TRUE(showsSeconds(app)) << "the switch was not kept";
  app.quit();
}

// Tray mode on and off from the keyboard: the focus stays on the page through both window
// switches, and Tab goes on moving it.
TEST(KeyboardJourney, TabKeepsWorkingThroughTrayModeSwitches) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  app.expectOk({{"cmd", "go"}, {"location", "/settings/app"}});
  ASSERT_TRUE(app.reaches("/settings/app"));
  const Json trayRow{{"text", "Move to System Tray"}, {"class", "meridale::KitCheckBox"}};
  const auto switched = [&](bool tray) {
    return eventually([&] {
      const Json found = app.find(trayRow);
      return !found.empty() && found[0].value("enabled", false) &&
             found[0].value("checked", !tray) == tray &&
             app.state().value("window", Json::object()).value("trayStyle", !tray) == tray;
    });
  };
  for (const bool tray : {true, false}) {
    SCOPED_TRACE(tray ? "to tray mode" : "back to a regular window");
    // The page builds its rows anew for each switch.
    ASSERT_TRUE(tabToId(app, idOf(app, trayRow), "the tray switch"));
    press(app, "Space");
    ASSERT_TRUE(switched(tray)) << app.errors().right(3000).toStdString();
    QTest::qWait(800);  // past the switch's own waits
    EXPECT_TRUE(focusOnShownControl(app));
    const std::string before = focusOf(app).value("id", "");
    press(app, "Tab");
    EXPECT_TRUE(focusOnShownControl(app));
    EXPECT_NE(focusOf(app).value("id", ""), before) << "Tab did not move the focus";
  }
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
