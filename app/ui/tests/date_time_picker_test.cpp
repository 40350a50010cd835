/*
 * Drives the date and time picker with typed keys and sent mouse and wheel events, and checks that
 * its two text fields and its wheel stay on one value. open() builds a fresh window that provides
 * the theme, the manual clock and the language, and puts a picker starting at kStart in it.
 * Readable typing turns the wheel and moves the focus on, unreadable typing marks the field and
 * leaves the wheel alone, and turning the wheel rewrites the fields. Settings come from a box in a
 * temporary directory, so a test that needs one stores it before calling open().
 */
#include "app/ui/date_time_picker/vell_date_time_picker.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/l10n/localization_scope.h"
#include "app/ui/date_time_picker/date_time_wheel.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "platform/box_store/box_store.h"
#include "tests/support/accessibility_audit.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using Column = DateTimeWheel::Column;

// No field shows the 42 seconds, so they reveal whether an edit keeps what it does not display:
// typing 09:30 PM must give 21:30:42. The afternoon hour makes the 12-hour and 24-hour forms
// differ, 02 against 14.
const CivilTime kStart{2026, 12, 15, 14, 5, 42};

// The picker alone in an active window, starting at 14:05:42 on 15 December 2026.
class DateTimePickerTest : public ::testing::Test {
 protected:
  DateTimePickerTest()
      : boxes(dir.path()),
        box(*test::runTask(boxes.openBox(SettingsBox::kBoxName))),
        settings(box) {}

  // Replaces the previous window, which deletes the picker inside it, so a pointer from an earlier
  // call must not be used after this one. The theme, the clock and the language are in place
  // before the picker is constructed.
  VellDateTimePicker* open(const char16_t* locale = u"en") {
    window = std::make_unique<QWidget>();
    AncestorLookup::provide(window.get(), &theme);
    AncestorLookup::provide(window.get(), &animation);
    new LocalizationScope(window.get(), AppLocale(locale));
    auto* column = new QVBoxLayout(window.get());
    auto* picker = new VellDateTimePicker(kStart, box, window.get());
    column->addWidget(picker);
    window->resize(420, 420);
    window->show();
    window->activateWindow();
    // A widget has the keyboard focus only in an active window, and several tests check where the
    // focus went.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return picker;
  }

  // Empties the field first, so the keys meet a blank mask instead of the text of the value
  // already set.
  static void type(FormattedLineEdit* field, const char* keys) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, keys);
  }

  // Each character as a key press carrying it: keyClicks passes only Latin-1.
  static void typeText(FormattedLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    for (const QChar c : text) {
      // The character travels only as the event's text, with no key code to go by, which lets any
      // script through.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
  }

  // Sends the event straight to the widget. held is the state of the buttons after the event: the
  // left one for a press or a move, none for a release.
  void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }

  // The order of these members matters. The constructor opens the box from boxes, which needs dir,
  // and settings needs the box. The window comes last so that it is destroyed first, while the
  // theme and the clock it was given still exist.
  QTemporaryDir dir{test::tempRoot() + "/picker-XXXXXX"};
  BoxStore boxes;
  Box& box;
  SettingsBox settings;
  ThemeProvider theme{getDarkTheme(0)};
  ManualAnimationClock animation;
  std::unique_ptr<QWidget> window;
};

TEST_F(DateTimePickerTest, EveryControlIsNamedForAScreenReaderInTheLanguageShown) {
  open(u"ar");
  EXPECT_EQ(test::keyboardAndReaderFaults(window.get()), QStringList());
}

// The empty fields' hints are the language's own, each field wide enough for its hint.
TEST_F(DateTimePickerTest, TheFieldHintsAreTheLanguagesOwnAndFit) {
  const struct {
    const char16_t* locale;
    const char* date;
    const char* time;
  } cases[] = {
      {u"en", "dd/mm/yyyy", "hh:mm a"},
      {u"ar", "يوم/شهر/سنة", "ساعة:دقيقة ص/م"},
      {u"hi", "दिन/माह/वर्ष", "घंटा:मिनट AM/PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.locale).toStdString());
    VellDateTimePicker* picker = open(c.locale);
    const std::pair<FormattedLineEdit*, const char*> fields[] = {{picker->dateField(), c.date},
                                                                 {picker->timeField(), c.time}};
    for (const auto& [field, hint] : fields) {
      // The fields hold the text of kStart at this point, so the hint is read as a property and
      // measured, not seen on screen.
      EXPECT_EQ(field->placeholderText(), QString::fromUtf8(hint));
      QFont spaced = field->font();
      // One extra pixel per character makes the measure stricter: the ten characters of dd/mm/yyyy
      // need about ten pixels more.
      spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
      EXPECT_GE(field->width(), QFontMetrics(spaced).horizontalAdvance(field->placeholderText()));
    }
  }
}

TEST_F(DateTimePickerTest, TypedDateTurnsTheWheelAndMovesOnToTheTime) {
  VellDateTimePicker* picker = open();
  EXPECT_EQ(picker->dateField()->text(), "15/12/2026");
  EXPECT_EQ(picker->timeField()->text(), "02:05 PM");
  type(picker->dateField(), "25122025");
  // Only the eight digits were typed; the field puts in the slashes, and the last digit completes
  // the date and hands the focus on.
  EXPECT_EQ(picker->dateField()->text(), "25/12/2025");
  EXPECT_TRUE(picker->timeField()->hasFocus());
  // Only the date part changes. The time typed nowhere here, 14:05:42, has to survive.
  EXPECT_EQ(picker->wheel()->value(), (CivilTime{2025, 12, 25, 14, 5, 42}));
  EXPECT_EQ(picker->selectedDateTime(), picker->wheel()->value());
  EXPECT_EQ(picker->wheel()->selectedLabel(Column::date), "Thu, Dec 25");
}

TEST_F(DateTimePickerTest, TypedTimeTurnsTheWheelAndFocusesOk) {
  VellDateTimePicker* picker = open();
  type(picker->timeField(), "0930pm");
  EXPECT_EQ(picker->timeField()->text(), "09:30 PM");
  EXPECT_TRUE(picker->okButton()->hasFocus());
  // 9 PM is hour 9 + 12 = 21, while the wheel's hour column still shows 9 beside PM.
  EXPECT_EQ(picker->wheel()->value(), (CivilTime{2026, 12, 15, 21, 30, 42}));
  EXPECT_EQ(picker->wheel()->selectedLabel(Column::hour), "9");
  EXPECT_EQ(picker->wheel()->selectedLabel(Column::dayPeriod), "PM");

  // Hours above 1 in the first place and letters other than A, P and M never get in.
  type(picker->timeField(), "2x1b1:7 5q9 zpm");
  // What stays is 1, 1, 5, 9, p and m: the 2 cannot begin an hour, nor the 7 the minutes.
  EXPECT_EQ(picker->timeField()->text(), "11:59 PM");
}

TEST_F(DateTimePickerTest, InArabicTheFieldsShowNativeDigitsAndTakeEitherKindTyped) {
  VellDateTimePicker* picker = open(u"ar");
  EXPECT_EQ(picker->dateField()->text(),
            QStringLiteral("\u0661\u0665/\u0661\u0662/\u0662\u0660\u0662\u0666"));
  EXPECT_EQ(picker->timeField()->text(), QStringLiteral("\u0660\u0662:\u0660\u0665 PM"));

  // Latin digits typed are shown as the language's own and read.
  type(picker->dateField(), "25122025");
  EXPECT_EQ(picker->dateField()->text(),
            QStringLiteral("\u0662\u0665/\u0661\u0662/\u0662\u0660\u0662\u0665"));
  EXPECT_FALSE(picker->isMarked(picker->dateField()));
  EXPECT_EQ(picker->wheel()->value(), (CivilTime{2025, 12, 25, 14, 5, 42}));

  // Native digits pass the mask, Persian ones mixed in too.
  typeText(picker->timeField(), QStringLiteral("\u0660\u06F9\u0663\u0660pm"));
  // The nine was typed as the Persian U+06F9 but is shown as U+0669, so the field rewrites digits
  // into the language's own set and does not keep the typed character.
  EXPECT_EQ(picker->timeField()->text(), QStringLiteral("\u0660\u0669:\u0663\u0660 PM"));
  // The date is still the one typed before; a time edit replaces only the hour and the minute.
  EXPECT_EQ(picker->wheel()->value(), (CivilTime{2025, 12, 25, 21, 30, 42}));
  EXPECT_TRUE(picker->okButton()->hasFocus());

  // The reader's checks hold in native digits: there is no 31 February.
  typeText(picker->dateField(), QStringLiteral("\u0663\u0661\u0660\u0662\u0662\u0660\u0662\u0665"));
  EXPECT_TRUE(picker->isMarked(picker->dateField()));
  // A refused date leaves the last readable value standing, not kStart.
  EXPECT_EQ(picker->wheel()->value(), (CivilTime{2025, 12, 25, 21, 30, 42}));
}

// The day period may be typed as the language writes it as well as AM or PM in any case.
TEST_F(DateTimePickerTest, TheTimeFieldTakesTheLanguagesOwnDayPeriods) {
  const QString am = QStringLiteral("\u0660\u0669:\u0663\u0660 AM");  // in Arabic digits
  const QString pm = QStringLiteral("\u0660\u0669:\u0663\u0660 PM");
  const struct {
    const char16_t* locale;
    QString typed, shown;
    int hour;
  } cases[] = {
      {u"en", "0930pm", "09:30 PM", 21},
      {u"en", "0930Am", "09:30 AM", 9},
      {u"ar", QStringLiteral("0930\u0635"), am, 9},                       // ص
      {u"ar", QStringLiteral("\u0660\u0669\u0663\u0660\u0645"), pm, 21},  // م
      {u"ar", QStringLiteral("0930 \u0645"), pm, 21},
      {u"ar", "0930pM", pm, 21},
      {u"hi", "0930am", QStringLiteral("\u0966\u096F:\u0969\u0966 AM"), 9},
      {u"hi", "0930PM", QStringLiteral("\u0966\u096F:\u0969\u0966 PM"), 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((QString::fromUtf16(c.locale) + " " + c.typed).toStdString());
    VellDateTimePicker* picker = open(c.locale);
    typeText(picker->timeField(), c.typed);
    EXPECT_EQ(picker->timeField()->text(), c.shown);
    EXPECT_FALSE(picker->isMarked(picker->timeField()));
    // Each case has a new picker, so the date and the seconds are those of kStart and only the
    // hour and minute come from the typed text.
    EXPECT_EQ(picker->wheel()->value(), (CivilTime{2026, 12, 15, c.hour, 30, 42}));
    // Just one case ends with this letter, so one picture is saved.
    if (c.typed.endsWith(QChar(0x0635)))
      test::saveScreenshot(window->grab().toImage(), "picker_ar_typed_day_period");
  }
  // Another language's day period is no day period here.
  VellDateTimePicker* picker = open(u"en");
  typeText(picker->timeField(), QStringLiteral("0930\u0635"));
  // The letter is refused but the space after the minutes is already in place, so the text ends in
  // a blank.
  EXPECT_EQ(picker->timeField()->text(), "09:30 ");
}

TEST_F(DateTimePickerTest, UnreadableTextLeavesTheWheelAndMarksTheField) {
  const struct {
    const char* name;
    bool date;
    const char* typed;
  } cases[] = {
      {"no 31 February", true, "31022025"},
      {"no month 13", true, "00132025"},
      {"no day 0", true, "00122025"},
      {"before the wheel's years", true, "01011899"},
      {"after the wheel's years", true, "01012101"},
      {"hour 00", false, "0030am"},
      {"hour 13", false, "1330pm"},
      {"a bar last", false, "0930a|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VellDateTimePicker* picker = open();
    FormattedLineEdit* field = c.date ? picker->dateField() : picker->timeField();
    type(field, c.typed);
    // A full text, 10 characters as in 31/02/2025 or 8 as in 00:30 AM, shows that the mask let
    // everything in. It is therefore the reading of the finished text that turns it down.
    EXPECT_EQ(field->text().size(), c.date ? 10 : 8);
    EXPECT_EQ(picker->wheel()->value(), kStart);
    EXPECT_EQ(picker->selectedDateTime(), kStart);
    EXPECT_TRUE(picker->isMarked(field));
    // A readable text clears the mark.
    type(field, c.date ? "01012026" : "0100am");
    // The same field is typed into again, so the mark has to go as soon as its text can be read.
    EXPECT_FALSE(picker->isMarked(field));
  }
}

TEST_F(DateTimePickerTest, DraggingOrScrollingTheWheelRefillsBothFieldsAtEveryStep) {
  VellDateTimePicker* picker = open();
  DateTimeWheel* wheel = picker->wheel();
  std::vector<CivilTime> steps;
  QObject::connect(wheel, &DateTimeWheel::valueChanged,
                   [&](const CivilTime& value) { steps.push_back(value); });

  // Two rows up on the minute column: 14:06, then 14:07, each shown in the field at once.
  const QPointF minute = wheel->columnRect(Column::minute).center();
  mouse(wheel, QEvent::MouseButtonPress, minute, Qt::LeftButton);
  std::vector<QString> seen;
  for (int dy = 4; dy <= 64; dy += 4) {
    mouse(wheel, QEvent::MouseMove, minute - QPointF(0, dy), Qt::LeftButton);
    // A text is noted only when it differs from the last one. The first move, of 4 pixels, is too
    // short to turn a row, which is why the list begins with the unchanged 02:05 PM.
    if (seen.empty() || seen.back() != picker->timeField()->text())
      seen.push_back(picker->timeField()->text());
  }
  mouse(wheel, QEvent::MouseButtonRelease, minute - QPointF(0, 64), {});
  EXPECT_EQ(seen, (std::vector<QString>{"02:05 PM", "02:06 PM", "02:07 PM"}));
  // Counted after the release, so letting go exactly on a row must not report a value of its own.
  EXPECT_EQ(steps.size(), 2u);

  // One notch down on the day column goes back a day and refills the date.
  const QPointF day = wheel->columnRect(Column::date).center();
  // In Qt an angle of 120 is one notch of an ordinary wheel. The pixel distance is left empty, so
  // the wheel has to work from the angle.
  QWheelEvent notch(day, wheel->mapToGlobal(day), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(wheel, &notch);
  EXPECT_EQ(picker->dateField()->text(), "14/12/2026");
  // The minute is 7 from the drag before: the day column moves the date and keeps the time.
  EXPECT_EQ(picker->selectedDateTime(), (CivilTime{2026, 12, 14, 14, 7, 42}));

  // The day-period column moves the hour by twelve.
  const QPointF period = wheel->columnRect(Column::dayPeriod).center();
  mouse(wheel, QEvent::MouseButtonPress, period, Qt::LeftButton);
  mouse(wheel, QEvent::MouseMove, period + QPointF(0, 40), Qt::LeftButton);
  mouse(wheel, QEvent::MouseButtonRelease, period + QPointF(0, 40), {});
  // From PM to AM takes 14:07 back to 02:07; the minute again stays.
  EXPECT_EQ(picker->timeField()->text(), "02:07 AM");
}

TEST_F(DateTimePickerTest, TwentyFourHourWheelKeepsTheTwelveHourField) {
  // Stored before open(), so the setting is there when the picker is built.
  test::runTask(settings.set(SettingsBox::kUse24HourFormat, true));
  VellDateTimePicker* picker = open();
  // Without a day-period column the hour column alone must tell morning from afternoon, so 09:30
  // PM typed below has to land on 21.
  EXPECT_EQ(picker->wheel()->columns(),
            (std::vector<Column>{Column::date, Column::hour, Column::minute}));
  EXPECT_EQ(picker->wheel()->selectedLabel(Column::hour), "14");
  EXPECT_EQ(picker->timeField()->text(), "02:05 PM");
  type(picker->timeField(), "0930pm");
  EXPECT_EQ(picker->wheel()->selectedLabel(Column::hour), "21");
}

TEST_F(DateTimePickerTest, TheDayColumnHoldsItsLongestLabelInEveryLanguage) {
  for (const char16_t* locale : {u"en", u"ar"}) {
    DateTimeWheel* wheel = open(locale)->wheel();
    QFont font(ThemeProvider::themeOf(wheel).fontFamily);
    font.setPixelSize(20);
    // Wednesday's and Thursday's names are among the longest in both.
    for (int day : {16, 17}) {
      // In December 2026 the 16th is a Wednesday and the 17th a Thursday.
      wheel->setValue({2026, 12, day, 10, 0});
      // The label is measured at 20 pixels and must leave 8 pixels of the column's width free.
      EXPECT_LE(QFontMetricsF(font).horizontalAdvance(wheel->selectedLabel(Column::date)),
                wheel->columnRect(Column::date).width() - 8)
          << QString::fromStdU16String(locale).toStdString() << " " << day;
    }
  }
}

}  // namespace
}  // namespace meridale
