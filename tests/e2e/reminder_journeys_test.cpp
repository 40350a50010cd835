// A reminder set on a card arrives as a desktop notification at its time, and a tap on the
// notification shows that reminder in the app.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>
#include <QTimeZone>
#include <algorithm>

#include "tests/e2e/app_process.h"
#include "tests/e2e/desktop_session.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

constexpr qint64 kQuarterS = 15 * 60;
// Where the child's clock starts: a little under five minutes before a quarter hour, so that a
// lead of whole minutes (up to five) puts the notification less than a minute ahead.
constexpr qint64 kStartBeforeQuarterS = 4 * 60 + 50;

const char* const kLeadTexts[] = {"At the exact time", "1 minute before",  "2 minutes before",
                                  "3 minutes before",  "4 minutes before", "5 minutes before"};

TEST(ReminderJourney, AReminderArrivesAndItsTapShowsIt) {
  if (!canRunClockAhead()) GTEST_SKIP() << "libfaketime is missing: run scripts/setup";
  Device device;
  {
    AppProcess app(device);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(onboardAsGuest(app));
    ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
    ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }));
    app.quit();
  }

  // Reminders are picked on a quarter-hour grid; the child's clock runs ahead to just before
  // one.
  const qint64 realNow = QDateTime::currentSecsSinceEpoch();
  const qint64 quarter = (realNow + kStartBeforeQuarterS + kQuarterS - 1) / kQuarterS * kQuarterS;
  const qint64 ahead = quarter - kStartBeforeQuarterS - realNow;
  const auto appNow = [&] { return QDateTime::currentSecsSinceEpoch() + ahead; };
  AppProcess app(device, {.clockAheadSeconds = ahead}, "ahead");
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.reaches("/home"));
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }));

  // Scrub the Lisbon card to that quarter hour: a short drag picks a step, keys move by one.
  const QTimeZone lisbon("Europe/Lisbon");
  const QTime wanted = QDateTime::fromSecsSinceEpoch(quarter, lisbon).time();
  const int wantedMinutes = wanted.hour() * 60 + wanted.minute();
  const int lisbonCard = int(cardNames(app).indexOf("Lisbon"));
  const Json slider = {{"class", "meridale::SunlightSlider"},
                       {"in", {{"class", "meridale::EntityCard"}, {"index", lisbonCard}}}};
  const auto lisbonClock = [&] {
    const std::optional<QString> clock = cardClock(app, "Lisbon");
    return clock ? minutesOfDay(*clock).value_or(-1) : -1;
  };
  // The home page's tutorial sign posts come up a second after it shows, and again after each
  // dismissal until both were seen; their backdrop takes every tap. A person dismisses them.
  const auto dismissSignPosts = [&] {
    for (int shown = 0; shown < 4 && !app.find({{"name", "SignPostDismiss"}}).empty(); ++shown) {
      app.click({{"name", "SignPostDismiss"}});
      eventually([&] { return app.find({{"name", "SignPostTapLayer"}}).empty(); }, 3000);
    }
  };
  // Near sunrise, noon or sunset a drag snaps to the event, off the quarter-hour grid the keys
  // step along; a person drags the other way until the clock shows a quarter hour.
  int drags = 0;
  ASSERT_TRUE(eventually(
      [&] {
        dismissSignPosts();
        const double to = drags++ % 2 == 0 ? 0.53 : 0.47;
        Json drag = slider;
        drag.update({{"cmd", "drag"}, {"from", {0.5, 0.5}}, {"to", {to, 0.5}}, {"steps", 6}});
        app.expectOk(drag);
        return eventually(
            [&] {
              const int clock = lisbonClock();
              return clock >= 0 && clock % 15 == 0 && !app.find({{"text", "Set Reminder"}}).empty();
            },
            1500);
      },
      15000))
      << app.describeScreen();
  for (int step = 0; step < 96 && lisbonClock() != wantedMinutes; ++step) {
    const int apart = ((wantedMinutes - lisbonClock()) % 1440 + 1440) % 1440;
    Json key = slider;
    key.update({{"cmd", "key"}, {"key", apart <= 720 ? "Right" : "Left"}});
    const int before = lisbonClock();
    app.expectOk(key);
    eventually([&] { return lisbonClock() != before; }, 2000);
  }
  ASSERT_EQ(lisbonClock(), wantedMinutes) << app.describeScreen();

  // The first reminder explains notifications and asks for them before its sheet opens.
  const Json form = {{"name", "SetReminderForm"}};
  const Json enable = {{"name", "EnableNotificationsButton"}};
  const auto sheetShown = [&] { return !app.find(form).empty() || !app.find(enable).empty(); };
  ASSERT_TRUE(eventually(
      [&] {
        if (sheetShown()) return true;
        dismissSignPosts();
        app.click({{"text", "Set Reminder"}});
        return eventually(sheetShown, 1500);
      },
      15000))
      << app.describeScreen();
  if (app.find(form).empty()) {
    app.snapshot("enable-notifications");
    ASSERT_TRUE(app.tapUntil(enable, [&] { return !app.find(form).empty(); }));
  }
  app.snapshot("set-reminder");
  EXPECT_TRUE(app.find({{"name", "RolloverNotice"}}).empty()) << "the quarter hour already passed";
  const Json titleField = app.find({{"name", "TitleField"}, {"hidden", true}});
  ASSERT_EQ(titleField.size(), 1u);
  const QString title = QString::fromStdString(titleField[0].value("value", ""));
  // The shortest wait that is still safely in the future.
  const qint64 lead = std::clamp<qint64>((quarter - appNow() - 20) / 60, 0, 5);
  ASSERT_TRUE(app.click({{"name", "LeadTimeDropdown"}}));
  ASSERT_TRUE(app.click({{"text", kLeadTexts[lead]}, {"index", 0}}));
  app.snapshot("lead-time");
  auto* notifications = DesktopSession::current().notifications();
  const std::size_t shownBefore = notifications->history.size();
  ASSERT_TRUE(app.tapUntil({{"name", "SaveButton"}}, [&] {
    return !app.find({{"name", "ConfirmationTitle"}}).empty();
  }));
  app.snapshot("reminder-saved");
  ASSERT_TRUE(app.tapUntil({{"name", "DoneButton"}}, [&] {
    return app.find({{"name", "SetReminderBottomSheet"}}).empty();
  }));

  // One notification, at its time, with the reminder's title.
  const qint64 firesIn = quarter - lead * 60 - appNow();
  ASSERT_TRUE(eventually([&] { return notifications->history.size() > shownBefore; },
                         int(std::max<qint64>(firesIn, 0) + 30) * 1000))
      << "no notification " << firesIn << " s after it was due";
  // Nothing signals that no second one follows; a second one would come at once.
  QTest::qWait(1500);
  ASSERT_EQ(notifications->history.size(), shownBefore + 1);
  const auto& shown = notifications->history.back();
  EXPECT_EQ(shown.summary, title);
  EXPECT_EQ(shown.appName, "Meridale");

  // Its tap shows the reminder, in the place's zone.
  const auto open = std::ranges::find_if(
      notifications->open, [&](const auto& entry) { return entry.second.summary == title; });
  ASSERT_NE(open, notifications->open.end());
  notifications->click(open->first);
  const Json details =
      app.waitFor({{"name", "DetailsTitle"}, {"text", title.toStdString()}, {"contains", true}});
  ASSERT_FALSE(details.is_null()) << app.describeScreen();
  // The sheet slides up; it is at rest once its last button is inside the window.
  const int windowHeight = app.state()["window"]["rect"][3].get<int>();
  EXPECT_TRUE(eventually([&] {
    const Json dismiss = app.find({{"name", "DetailsDismiss"}});
    if (dismiss.empty()) return false;
    const Json& area = dismiss[0]["rect"];
    return area[1].get<int>() + area[3].get<int>() <= windowHeight;
  })) << app.describeScreen();
  EXPECT_FALSE(app.find({{"name", "RowLabel"}, {"text", "In Lisbon"}, {"contains", true}}).empty())
      << app.describeScreen();
  app.snapshot("reminder-details");
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
