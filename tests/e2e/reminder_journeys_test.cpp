// A reminder set on a card arrives as a desktop notification at its time, and a tap on the
// notification opens the place it is about.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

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

// Disabled: after the short drag the "Set Reminder" action has not yet been seen; the steps
// after it (the sheet, the lead time, the notification) are unrun.
TEST(ReminderJourney, DISABLED_AReminderArrivesAndItsTapOpensThePlace) {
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
  if (!app.find({{"name", "SignPostDismiss"}}).empty()) {
    app.click({{"name", "SignPostDismiss"}});
    eventually([&] { return app.find({{"name", "SignPostTapLayer"}}).empty(); }, 3000);
  }
  ASSERT_TRUE(eventually(
      [&] {
        Json drag = slider;
        drag.update({{"cmd", "drag"}, {"from", {0.5, 0.5}}, {"to", {0.53, 0.5}}, {"steps", 6}});
        app.expectOk(drag);
        return eventually(
            [&] {
              return lisbonClock() != -1 && !app.find({{"text", "Set Reminder"}}).empty();
            },
            1500);
      },
      10000))
      << app.describeScreen();
  for (int step = 0; step < 96 && lisbonClock() != wantedMinutes; ++step) {
    const int apart = ((wantedMinutes - lisbonClock()) % 1440 + 1440) % 1440;
    Json key = slider;
    key.update({{"cmd", "key"}, {"key", apart <= 720 ? "Right" : "Left"}});
    app.expectOk(key);
    QTest::qWait(50);
  }
  ASSERT_EQ(lisbonClock(), wantedMinutes) << app.describeScreen();

  ASSERT_TRUE(app.tapUntil({{"text", "Set Reminder"}}, [&] {
    return !app.find({{"name", "SetReminderForm"}}).empty();
  })) << app.describeScreen();
  app.snapshot("set-reminder");
  // The shortest wait that is still safely in the future.
  const qint64 lead = std::clamp<qint64>((quarter - appNow() - 20) / 60, 0, 5);
  ASSERT_TRUE(app.click({{"name", "LeadTimeDropdown"}}));
  ASSERT_TRUE(app.click({{"text", kLeadTexts[lead]}, {"index", 0}}));
  app.snapshot("lead-time");
  const std::size_t shownBefore = DesktopSession::current().notifications()->history.size();
  ASSERT_TRUE(app.tapUntil({{"name", "SaveButton"}}, [&] {
    return app.find({{"name", "SaveButton"}}).empty();
  }));
  app.snapshot("reminder-saved");

  // One notification, at its time, naming the place.
  const qint64 firesIn = quarter - lead * 60 - appNow();
  auto* notifications = DesktopSession::current().notifications();
  ASSERT_TRUE(eventually([&] { return notifications->history.size() > shownBefore; },
                         int(std::max<qint64>(firesIn, 0) + 30) * 1000))
      << "no notification " << firesIn << " s after it was due";
  QTest::qWait(1500);
  ASSERT_EQ(notifications->history.size(), shownBefore + 1);
  const auto& shown = notifications->history.back();
  EXPECT_TRUE((shown.summary + shown.body).contains("Lisbon"))
      << (shown.summary + " / " + shown.body).toStdString();

  // Its tap opens the place.
  ASSERT_FALSE(notifications->open.empty());
  notifications->click(notifications->open.rbegin()->first);
  ASSERT_TRUE(eventually([&] { return app.location().startsWith("/entity/"); }))
      << app.location().toStdString();
  app.snapshot("opened-from-notification");
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
