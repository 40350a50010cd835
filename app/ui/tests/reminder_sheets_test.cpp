/*
 * Opens the reminder sheets and the notification settings dialog in a themed test window and
 * checks their texts, sizes, colours and answers; a separate test covers recolouring an SVG by
 * element id. The window tests share one order: show() starts a task that the test keeps,
 * advanceAndSettle() lets the entry finish, widgets are found by object name and pressed, another
 * 400 lets the closing finish, and runTask() then collects the result. Lookups search the whole
 * window, so one sheet has to be gone before the next is shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "app/ui/kit/clear_scroll_bar.h"
#include "app/ui/reminders/enable_notifications_bottom_sheet.h"
#include "app/ui/reminders/notification_settings_dialog.h"
#include "app/ui/reminders/reminder_details_bottom_sheet.h"
#include "app/ui/reminders/svg_id_color_mapper.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/tests/themed_page_test.h"
#include "app/ui/tests/zone_fixtures.h"
#include "packages/zones/zone_database.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// 2026-03-10 17:30 UTC.
constexpr qint64 kReminderTargetMs = 1'773'163'800'000;

// The common starting point, of which tests change only the fields they are about. fireAtMs stays
// equal to targetAtMs even where a test sets leadMinutes, so a text such as "1 hour before" cannot
// come from the difference of the two times, which is 0.
Reminder detailsReminder() {
  Reminder r;
  r.id = "r1";
  r.userId = "u1";
  r.title = "Call Ana about the launch";
  r.note = "Bring the slides and the numbers from last week.";
  r.targetAtMs = kReminderTargetMs;
  r.fireAtMs = kReminderTargetMs;
  r.displayTimeZone = "America/New_York";
  r.cloudEnabled = true;
  return r;
}

struct ReminderSheetsTest : test::ThemedPageTest {
  ReminderSheetsTest() : ThemedPageTest({420, 760}) {}

  // Changes the window's palette along with the theme, so that the background in a grab is the
  // dark surface too. Nothing here goes back to light, so a loop over both themes must take light
  // first.
  void useDarkTheme() {
    theme.setTheme(getDarkTheme(0));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().colors.surface);
    window.setPalette(palette);
  }
  // Collects the text of the label called name from every DetailsRow in the window, without its
  // markup: "<b>18:30</b> · Tue" would give "18:30 · Tue". Each row must hold such a label,
  // because the lookup result is used unchecked.
  QStringList rowTexts(const char* name) const {
    QStringList out;
    for (auto* row : window.findChildren<QWidget*>("DetailsRow"))
      out << row->findChild<QLabel*>(name)->text().remove(QRegularExpression("<[^>]*>"));
    return out;
  }
  // Berlin is one hour ahead of UTC on the target date, so "Your time" for 17:30 UTC reads 18:30.
  // The true asks for the 24-hour form.
  ReminderDetailsBottomSheet::Clock clock24{test::zone("Europe/Berlin"),
                                            AppDateFormat("en", true, NumberingSystem::latin)};
};

TEST_F(ReminderSheetsTest, DetailsShowTheRowsTheReminderHas) {
  struct Case {
    const char* name;
    std::optional<std::string> note;
    std::optional<std::int64_t> leadMinutes;
    std::string zone;
    bool cloud;
    QStringList labels;
    QStringList values;
  };
  // All cases share the target 17:30 UTC. New York is already on summer time on March 10 (UTC-4),
  // which gives 13:30; Buenos Aires is at UTC-3, which gives 14:30. A lead of 0 and no lead at all
  // both leave out the "Notified" row. The last zone does not exist, so both its label and its
  // time are those of UTC.
  const Case cases[] = {
      {"lead 60, all devices",
       "Bring slides",
       60,
       "America/New_York",
       true,
       {"In New York", "Your time", "Notified", "Delivery"},
       {"13:30 · Tue, Mar 10", "18:30 · Tue, Mar 10", "1 hour before", "All devices"}},
      {"no note, lead 0",
       {},
       0,
       "America/Argentina/Buenos_Aires",
       false,
       {"In Buenos Aires", "Your time", "Delivery"},
       {"14:30 · Tue, Mar 10", "18:30 · Tue, Mar 10", "This device only"}},
      {"unknown zone falls back to UTC",
       "x",
       {},
       "Mars/Olympus_Mons",
       true,
       {"In UTC", "Your time", "Delivery"},
       {"17:30 · Tue, Mar 10", "18:30 · Tue, Mar 10", "All devices"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reminder reminder = detailsReminder();
    reminder.note = c.note;
    reminder.leadMinutes = c.leadMinutes;
    reminder.displayTimeZone = c.zone;
    reminder.cloudEnabled = c.cloud;
    // The task is held rather than run here, because it has its result only once the sheet is
    // closed.
    auto shown = ReminderDetailsBottomSheet::show(page, reminder, clock24);
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    // Whole lists are compared, so a missing, extra or misplaced row fails as well as a wrong
    // text.
    EXPECT_EQ(rowTexts("RowLabel"), c.labels);
    EXPECT_EQ(rowTexts("RowValue"), c.values);
    EXPECT_EQ(window.findChild<QLabel*>("DetailsNote") != nullptr, c.note.has_value());
    // This test closes with DetailsDismiss and the other details tests with DetailsClose, so both
    // ways out are exercised.
    QTest::mouseClick(window.findChild<QWidget*>("DetailsDismiss"), Qt::LeftButton);
    advanceAndSettle(400);
    test::runTask(std::move(shown));
    // The sheet must be destroyed, not just hidden: rowTexts() would otherwise pick up this case's
    // rows in the next round.
    EXPECT_FALSE(window.findChild<ReminderDetailsBottomSheet*>());
  }
}

TEST_F(ReminderSheetsTest, DetailsScreenshotsInBothThemes) {
  Reminder reminder = detailsReminder();
  // Without a lead there would be no "Notified" row, and index 2 below would be "Delivery".
  reminder.leadMinutes = 15;
  for (const bool dark : {false, true}) {
    if (dark) useDarkTheme();
    auto shown = ReminderDetailsBottomSheet::show(
        page, reminder, {clock24.yourZone, AppDateFormat("en", false, NumberingSystem::latin)});
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    // The rows are "In New York", "Your time", "Notified" and "Delivery", so index 2 is the
    // notification time, which is drawn in the theme's badge colour.
    auto* highlighted = window.findChildren<QLabel*>("RowValue").at(2);
    EXPECT_EQ(highlighted->palette().color(QPalette::WindowText), theme.theme().badge);
    test::saveScreenshot(window.grab().toImage(),
                         dark ? "reminder_details_dark" : "reminder_details_light");
    QTest::mouseClick(window.findChild<QWidget*>("DetailsClose"), Qt::LeftButton);
    advanceAndSettle(400);
    test::runTask(std::move(shown));
  }
}

TEST_F(ReminderSheetsTest, DetailsTextsTakeTheHeightOfTheirLines) {
  // The sheet is sized before the texts know their width; the gaps around them must stay.
  for (const char* title : {"It's 7:00 AM there", "Call Ana about the launch and the numbers"}) {
    SCOPED_TRACE(title);
    Reminder reminder = detailsReminder();
    reminder.title = title;
    auto shown = ReminderDetailsBottomSheet::show(page, reminder, clock24);
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    for (const char* name : {"DetailsTitle", "DetailsNote"}) {
      auto* label = window.findChild<QLabel*>(name);
      ASSERT_TRUE(label) << name;
      // Compares with the height needed at the final width: a taller label would widen the gap
      // around it, a shorter one would cut off lines.
      EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << name;
    }
    QTest::mouseClick(window.findChild<QWidget*>("DetailsClose"), Qt::LeftButton);
    advanceAndSettle(400);
    test::runTask(std::move(shown));
  }
}

// Tells "not now" (false) from a sheet closed without a choice (no value); callers can treat the
// two differently only if they stay distinct.
TEST_F(ReminderSheetsTest, EnableSheetAnswersTrueFalseOrNone) {
  struct Case {
    const char* name;
    const char* button;  // nullptr: dismissed with Escape
    std::optional<bool> answer;
  };
  const Case cases[] = {{"enable", "EnableNotificationsButton", true},
                        {"not now", "NotNowButton", false},
                        {"dismissed", nullptr, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = EnableNotificationsBottomSheet::show(page);
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    auto* sheet = window.findChild<EnableNotificationsBottomSheet*>();
    ASSERT_TRUE(sheet);
    if (c.button) {
      QTest::mouseClick(sheet->findChild<QWidget*>(c.button), Qt::LeftButton);
    } else {
      // The key goes straight to the sheet, so the case does not depend on which widget has the
      // focus.
      QTest::keyClick(sheet, Qt::Key_Escape);
    }
    advanceAndSettle(400);
    EXPECT_EQ(test::runTask(std::move(shown)), c.answer);
  }
}

TEST_F(ReminderSheetsTest, EnableSheetScreenshotsInBothThemes) {
  window.resize(420, 900);  // tall enough for the whole sheet, as on a laptop screen
  for (const bool dark : {false, true}) {
    if (dark) useDarkTheme();
    auto shown = EnableNotificationsBottomSheet::show(page);
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    EXPECT_EQ(window.findChild<QLabel*>("EnableHeadline")->text(), "Timely. Reliable.");
    test::saveScreenshot(window.grab().toImage(),
                         dark ? "enable_notifications_dark" : "enable_notifications_light");
    QTest::mouseClick(window.findChild<QWidget*>("NotNowButton"), Qt::LeftButton);
    advanceAndSettle(400);
    test::runTask(std::move(shown));
  }
}

TEST_F(ReminderSheetsTest, EnableSheetScrollsWithTheThinBarInAShortWindow) {
  // Installed before the sheet is shown, so that the sheet's scroll bars are created with it in
  // place.
  installClearScrollBars();
  window.resize(420, 420);
  auto shown = EnableNotificationsBottomSheet::show(page);
  advanceAndSettle(StupidBottomSheet::kEnterMs);
  auto* sheet = window.findChild<EnableNotificationsBottomSheet*>();
  ASSERT_TRUE(sheet);
  int bars = 0;
  for (QScrollBar* bar : sheet->findChildren<QScrollBar*>()) {
    // A Qt scroll area owns a bar for both directions even when it needs neither, so only a
    // visible vertical one counts.
    if (bar->orientation() != Qt::Vertical || !bar->isVisible()) continue;
    ++bars;
    EXPECT_LT(bar->width(), QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent))
        << "the desktop's bar";
  }
  // Also guards the loop above: with no visible bar, its width check would not run and the test
  // would pass without having tested anything.
  EXPECT_EQ(bars, 1);
  test::saveScreenshot(window.grab().toImage(), "enable_notifications_short");
  QTest::mouseClick(window.findChild<QWidget*>("NotNowButton"), Qt::LeftButton);
  advanceAndSettle(400);
  test::runTask(std::move(shown));
}

// A colour is replaced only if the id is in the map and the attribute is fill or stroke; otherwise
// the given colour comes back, also for an element without an id.
TEST(SvgIdColorMapperTest, RecoloursOnlyTheFillAndStrokeOfMappedIds) {
  const SvgIdColorMapper mapper({{"badge", QColor("#123456")}});
  EXPECT_EQ(mapper.substitute(QString("badge"), "circle", "fill", Qt::red), QColor("#123456"));
  EXPECT_EQ(mapper.substitute(QString("badge"), "circle", "stroke", Qt::red), QColor("#123456"));
  EXPECT_EQ(mapper.substitute(QString("badge"), "circle", "opacity", Qt::red), QColor(Qt::red));
  EXPECT_EQ(mapper.substitute(QString("bell"), "path", "fill", Qt::red), QColor(Qt::red));
  EXPECT_EQ(mapper.substitute(std::nullopt, "path", "fill", Qt::red), QColor(Qt::red));

  // The badge has its fill as an attribute and its stroke inside style, so both notations are
  // covered, and the opacity beside the stroke must survive. The bell is not in the map and keeps
  // its white.
  const QByteArray svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="bell" fill="#ffffff"/>)"
      R"(<circle id="badge" fill="#ff0000" style="stroke:#00ff00;opacity:0.5"/></svg>)";
  const QString out = QString::fromUtf8(mapper.apply(svg));
  EXPECT_TRUE(out.contains(R"(id="bell" fill="#ffffff")")) << out.toStdString();
  EXPECT_TRUE(out.contains(R"(fill="#123456")")) << out.toStdString();
  EXPECT_TRUE(out.contains("stroke:#123456;opacity:0.5")) << out.toStdString();
  // Input that does not parse as XML is returned as it came.
  EXPECT_EQ(mapper.apply("<svg><unclosed"), QByteArray("<svg><unclosed"));
}

TEST_F(ReminderSheetsTest, InAppSettingsSwitchTheDevicesAnswer) {
  // Keeps the permission in a plain field that the test can read after each click; the other
  // methods return fixed answers at once.
  struct Answer : LocalNotifications {
    QCoro::Task<> initialize(TapCallback) override { co_return; }
    QCoro::Task<> scheduleAt(int, qint64, NotificationContent) override { co_return; }
    QCoro::Task<> show(int, NotificationContent) override { co_return; }
    QCoro::Task<> cancel(int) override { co_return; }
    QCoro::Task<std::vector<PendingNotificationRequest>> pendingRequests() override {
      co_return {};
    }
    QCoro::Task<std::optional<NotificationLaunchDetails>> launchDetails() override {
      co_return std::nullopt;
    }
    QCoro::Task<std::optional<bool>> areEnabled() override { co_return false; }
    QCoro::Task<bool> requestPermission() override { co_return false; }
    NotificationPermission permission() override { return value; }
    void setPermission(NotificationPermission p) override { value = p; }
    QCoro::Task<bool> hasNotificationServer() override { co_return true; }
    NotificationPermission value = NotificationPermission::turnedOff;
  } answer;
  auto shown = NotificationSettingsDialog::show(page, answer);
  advanceAndSettle(400);
  auto* allow = window.findChild<QCheckBox*>("AllowNotifications");
  ASSERT_TRUE(allow);
  EXPECT_FALSE(allow->isChecked());
  test::saveScreenshot(window.grab().toImage(), "notification_settings_dialog");
  allow->click();
  // The click is stored right away, before the Done button is pressed.
  EXPECT_EQ(answer.value, NotificationPermission::allowed);
  allow->click();
  EXPECT_EQ(answer.value, NotificationPermission::turnedOff);
  QTest::mouseClick(window.findChild<QWidget*>("NotificationSettingsDone"), Qt::LeftButton);
  advanceAndSettle(400);
  test::runTask(std::move(shown));
}

}  // namespace
}  // namespace meridale
