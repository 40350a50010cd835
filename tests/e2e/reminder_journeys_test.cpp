// A reminder set on a card arrives as a desktop notification at its time, and a tap on the
// notification shows that reminder in the app.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <algorithm>

#include "meridale_config.h"
#include "tests/e2e/app_process.h"
#include "tests/e2e/desktop_session.h"
#include "tests/e2e/journey_steps.h"
#include "tests/support/missing_tool.h"

namespace meridale::e2e {
namespace {

constexpr qint64 kQuarterS = 15 * 60;
// Where the child's clock starts: a little under five minutes before a quarter hour, so that a
// lead of whole minutes (up to five) puts the notification less than a minute ahead.
constexpr qint64 kStartBeforeQuarterS = 4 * 60 + 50;

const char* const kLeadTexts[] = {"At the exact time", "1 minute before",  "2 minutes before",
                                  "3 minutes before",  "4 minutes before", "5 minutes before"};

// A guest's first run on `device`, with a Lisbon card, then quit.
void onboardWithLisbon(const Device& device) {
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }));
  app.quit();
}

// The quarter hour a child started `kStartBeforeQuarterS` before it, at the earliest now.
qint64 nextQuarterAfterTheStart(qint64 realNow) {
  return (realNow + kStartBeforeQuarterS + kQuarterS - 1) / kQuarterS * kQuarterS;
}

TEST(ReminderJourney, AReminderArrivesAndItsTapShowsIt) {
  if (!canRunClockAhead()) MERIDALE_SKIP_WITHOUT_TOOL("libfaketime is missing: run scripts/setup");
  Device device;
  ASSERT_NO_FATAL_FAILURE(onboardWithLisbon(device));

  // Reminders are picked on a quarter-hour grid; the child's clock runs ahead to just before
  // one.
  const qint64 realNow = QDateTime::currentSecsSinceEpoch();
  const qint64 quarter = nextQuarterAfterTheStart(realNow);
  const qint64 ahead = quarter - kStartBeforeQuarterS - realNow;
  const auto appNow = [&] { return QDateTime::currentSecsSinceEpoch() + ahead; };
  AppProcess app(device, {.clockAheadSeconds = ahead}, "ahead");
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.reaches("/home"));
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }));

  // The Lisbon card's reminder at that quarter hour, with the shortest lead that still fires
  // in the future.
  const QTimeZone lisbon("Europe/Lisbon");
  const QTime wanted = QDateTime::fromSecsSinceEpoch(quarter, lisbon).time();
  auto* notifications = DesktopSession::current().notifications();
  QString title;
  qint64 lead = 0;
  std::size_t shownBefore = 0;
  const auto chooseLead = [&] {
    EXPECT_TRUE(app.find({{"name", "RolloverNotice"}}).empty())
        << "the quarter hour already passed";
    const Json titleField = app.find({{"name", "TitleField"}, {"hidden", true}});
    EXPECT_EQ(titleField.size(), 1u);
    if (titleField.size() != 1) return false;
    title = QString::fromStdString(titleField[0].value("value", ""));
    // The shortest wait that is still safely in the future.
    lead = std::clamp<qint64>((quarter - appNow() - 20) / 60, 0, 5);
    if (!app.click({{"name", "LeadTimeDropdown"}}) ||
        !app.click({{"text", kLeadTexts[lead]}, {"index", 0}}))
      return false;
    app.snapshot("lead-time");
    shownBefore = notifications->history.size();
    return true;
  };
  ASSERT_TRUE(setReminder(app, "Lisbon", wanted.hour() * 60 + wanted.minute(), chooseLead))
      << app.describeScreen();
  // The yes to starting at login left the desktop its autostart entry.
  const QString autostart =
      device.home() + "/.config/autostart/" + QStringLiteral(MERIDALE_APP_ID) + ".desktop";
  EXPECT_TRUE(QFile::exists(autostart)) << autostart.toStdString();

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

// A reminder whose moment passes while the app is closed shows at the next start, marked.
TEST(ReminderJourney, AReminderMissedWhileClosedShowsMarkedAtTheNextStart) {
  if (!canRunClockAhead()) MERIDALE_SKIP_WITHOUT_TOOL("libfaketime is missing: run scripts/setup");
  Device device;
  ASSERT_NO_FATAL_FAILURE(onboardWithLisbon(device));
  const qint64 realNow = QDateTime::currentSecsSinceEpoch();
  const qint64 quarter = nextQuarterAfterTheStart(realNow);
  const QTime wanted = QDateTime::fromSecsSinceEpoch(quarter, QTimeZone("Europe/Lisbon")).time();
  QString title;
  {
    AppProcess app(device, {.clockAheadSeconds = quarter - kStartBeforeQuarterS - realNow},
                   "before");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.reaches("/home"));
    const auto readTitle = [&] {
      const Json titleField = app.find({{"name", "TitleField"}, {"hidden", true}});
      if (titleField.size() != 1) return false;
      title = QString::fromStdString(titleField[0].value("value", ""));
      return !title.isEmpty();
    };
    ASSERT_TRUE(setReminder(app, "Lisbon", wanted.hour() * 60 + wanted.minute(), readTitle))
        << app.describeScreen();
    app.quit();
  }

  // Started again five minutes after the reminder's moment.
  auto* notifications = DesktopSession::current().notifications();
  const std::size_t shownBefore = notifications->history.size();
  const qint64 later = QDateTime::currentSecsSinceEpoch();
  AppProcess app(device, {.clockAheadSeconds = quarter + 5 * 60 - later}, "after");
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.reaches("/home"));
  ASSERT_TRUE(eventually([&] { return notifications->history.size() > shownBefore; }, 30000))
      << "the missed reminder never showed";
  QTest::qWait(1500);
  ASSERT_EQ(notifications->history.size(), shownBefore + 1);
  EXPECT_EQ(notifications->history.back().summary, "Missed: " + title);
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
