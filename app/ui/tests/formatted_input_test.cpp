#include <gtest/gtest.h>

#include <QTest>

#include "app/ui/formatted_input/day_period_input_formatter.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/formatted_input/text_input_formatter.h"

namespace meridale {
namespace {

MaskFormatter dateMask() { return MaskFormatter("00/00/0000", MaskFormatter::digitTranslation()); }

MaskFormatter timeMask() {
  return MaskFormatter("12:34 ab", {{u'1', QRegularExpression("([0-1])")},
                                    {u'2', QRegularExpression("[0-9]")},
                                    {u'3', QRegularExpression("[0-5]")},
                                    {u'4', QRegularExpression("[0-9]")},
                                    {u'a', QRegularExpression("[aAPp]")},
                                    {u'b', QRegularExpression("[m|M]")}});
}

TEST(MaskFormatterTest, WalksTheMaskAndTheTypedTextTogether) {
  const struct {
    const char* name;
    bool time;
    const char* typed;
    const char* expected;
  } cases[] = {
      {"digits get their slashes", false, "25122025", "25/12/2025"},
      {"a typed slash stays", false, "25/12", "25/12"},
      {"a literal waits for the next character", false, "25", "25"},
      {"letters are dropped", false, "2a5b1", "25/1"},
      {"the mask ends the text", false, "251220251", "25/12/2025"},
      {"a time with its colon and space", true, "0930PM", "09:30 PM"},
      {"a first hour digit above 1 is dropped", true, "2930", "0"},
      {"a first minute digit above 5 is dropped", true, "0979", "09:"},
      {"only A and P take the period", true, "0930XAM", "09:30 AM"},
      {"lower case passes the mask itself", true, "0930pm", "09:30 pm"},
      {"the bar is a pattern character", true, "0930A|", "09:30 A|"},
  };
  for (const auto& c : cases) {
    const MaskFormatter mask = c.time ? timeMask() : dateMask();
    EXPECT_EQ(mask.apply(c.typed, 0).text, c.expected) << c.name;
  }
}

TEST(MaskFormatterTest, CarriesTheCaretOverInsertedLiterals) {
  // Typing the third digit at the end: the caret lands after the inserted slash and the digit.
  EXPECT_EQ(dateMask().apply("251", 3), (TextEditingValue{"25/1", 4, 4}));
  // An edit in the middle keeps the caret behind the typed character.
  EXPECT_EQ(dateMask().apply("2x5/12", 2), (TextEditingValue{"25/12", 1, 1}));
}

TEST(UppercaseInputFormatterTest, UppercasesAndKeepsTheSelection) {
  EXPECT_EQ(UppercaseInputFormatter().formatEditUpdate({}, {"09:30 pm", 6, 8}),
            (TextEditingValue{"09:30 PM", 6, 8}));
}

TEST(DigitsInputFormatterTest, WritesEveryDecimalDigitInTheSystemsDigitsAndNothingElse) {
  const DigitsInputFormatter toLatin(NumberingSystem::latin);
  const DigitsInputFormatter toArabic(NumberingSystem::arabicIndic);
  // Arabic-Indic, Persian and Devanagari digits, a letter and a colon.
  EXPECT_EQ(toLatin.apply(u"\u0661\u06F2\u0969a:9"), "123a:9");
  EXPECT_EQ(toArabic.apply(u"09:3x"), QStringLiteral("\u0660\u0669:\u0663x"));
  // Superscripts are not decimal digits; a digit beyond the basic plane stays as it is.
  EXPECT_EQ(toLatin.apply(u"\u00B2\U0001D7D9"), QStringLiteral("\u00B2\U0001D7D9"));
  EXPECT_EQ(toArabic.formatEditUpdate({}, {"12", 1, 2}),
            (TextEditingValue{QStringLiteral("\u0661\u0662"), 1, 2}));
}

// Names of several letters, typed one at a time, must get past a mask of one Latin letter each.
TEST(DayPeriodInputFormatterTest, WritesTheNamesTypedAsAmOrPm) {
  const struct {
    const char* names[2];
    const char* typed;
    const char* expected;
  } cases[] = {
      {{"AM", "PM"}, "09:30 pm", "09:30 PM"},
      {{"AM", "PM"}, "09:30 p", "09:30 p"},  // left to the mask
      {{"sa", "ch"}, "09:30 SA", "09:30 AM"},
      {{"sa", "ch"}, "09:30 s", "09:30 s"},  // a Latin start may be the mask's own letter
      {{"\u0635", "\u0645"}, "0930\u0645", "0930PM"},
      {{"\u0BAE\u0BC1\u0BB1\u0BCD", "\u0BAA\u0BBF\u0BB1\u0BCD"}, "09:30 \u0BAA", "09:30 PM"},
      {{"\uC624\uC804", "\uC624\uD6C4"}, "09:30 \uC624", "09:30 \uC624"},  // both begin so
      {{"\uC624\uC804", "\uC624\uD6C4"}, "09:30 \uC624\uD6C4", "09:30 PM"},
      {{"\u0635", "\u0645"}, "09:30 AM\u0645", "09:30 AM\u0645"},
      {{"\u0635", "\u0645"}, "09:", "09:"},
  };
  for (const auto& c : cases) {
    const DayPeriodInputFormatter formatter(QString::fromUtf8(c.names[0]),
                                            QString::fromUtf8(c.names[1]));
    const QString typed = QString::fromUtf8(c.typed);
    SCOPED_TRACE(typed.toStdString());
    const TextEditingValue out = formatter.apply(typed, int(typed.size()));
    EXPECT_EQ(out.text, QString::fromUtf8(c.expected));
    EXPECT_EQ(out.selectionEnd, out.text.size()) << "the caret stays at the end";
  }
  // A caret before the period stays where it was.
  EXPECT_EQ(DayPeriodInputFormatter("\u0635", "\u0645").apply("09:30 \u0635", 2).selectionEnd, 2);
}

TEST(FormattedLineEditTest, FormatsEveryKeyAndLeavesEqualTextAlone) {
  FormattedLineEdit field(
      {std::make_shared<UppercaseInputFormatter>(), std::make_shared<MaskFormatter>(timeMask())});
  std::vector<QString> edits;
  QObject::connect(&field, &FormattedLineEdit::formattedTextEdited,
                   [&](const QString& text) { edits.push_back(text); });
  field.show();
  QTest::keyClicks(&field, "0930pm");
  EXPECT_EQ(field.text(), "09:30 PM");
  EXPECT_EQ(field.cursorPosition(), 8);
  EXPECT_EQ(edits.back(), "09:30 PM");
  EXPECT_EQ(edits.size(), 6u);

  // Code that writes the same text keeps the caret the user put in the middle.
  field.setCursorPosition(3);
  field.setTextIfDifferent("09:30 PM");
  EXPECT_EQ(field.cursorPosition(), 3);
  field.setTextIfDifferent("10:00 AM");
  EXPECT_EQ(field.text(), "10:00 AM");
  EXPECT_EQ(edits.size(), 6u);  // text from code is not an edit

  // Backspace over an inserted space: the mask puts it back and the caret steps over it.
  field.setCursorPosition(6);
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_EQ(field.text(), "10:00 AM");
  EXPECT_EQ(field.cursorPosition(), 5);
}

}  // namespace
}  // namespace meridale
