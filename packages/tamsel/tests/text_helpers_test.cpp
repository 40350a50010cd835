/*
 * Pins down the edge cases of the text helpers: what counts as blank, how absent text differs from
 * empty text, what capitalizing leaves alone, and which strings read as integers.
 */
#include "packages/tamsel/text_helpers.h"

#include <gtest/gtest.h>

using namespace meridale;

TEST(TextHelpers, BlankIsEmptyAfterTrimmingUnicodeWhitespace) {
  for (const QString& blank :
       {QString(), QString(""), QString(" \t\r\n"), QStringLiteral(u"\u00a0\u2003")})
    EXPECT_TRUE(isBlank(blank)) << blank.toStdString();
  EXPECT_FALSE(isBlank(QString(" a ")));
  EXPECT_TRUE(isNotBlank(QString("a")));
}

TEST(TextHelpers, NullableTextQuestions) {
  EXPECT_TRUE(isNullOrBlank(std::nullopt));
  EXPECT_TRUE(isNullOrBlank(QString("  ")));
  EXPECT_FALSE(isNotNullOrBlank(QString("\t")));
  EXPECT_TRUE(isNotNullOrBlank(QString("x")));
  // A single space is blank yet not empty, which is where this question and isNotNullOrBlank part
  // ways.
  EXPECT_TRUE(isNotNullOrEmpty(QString(" ")));
  EXPECT_FALSE(isNotNullOrEmpty(QString("")));
  EXPECT_FALSE(isNotNullOrEmpty(std::nullopt));
}

TEST(TextHelpers, CapitalizedUpperCasesTheFirstGraphemeOnly) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {"ab", "Ab"},
      {"a", "A"},
      {"  ", "  "},
      {"", ""},
      {"hello World", "Hello World"},
      {QStringLiteral(u"e\u0301t\u00e9"),
       QStringLiteral(u"E\u0301t\u00e9")},  // e + combining acute is one character
      {QStringLiteral(u"\U0001F600ab"),
       QStringLiteral(u"\U0001F600ab")},  // an emoji (two code units) stays whole
  };
  for (const auto& c : cases) EXPECT_EQ(capitalized(c.in), c.out) << c.in.toStdString();
}

TEST(TextHelpers, ToIntOrNullReadsOnlySignedDecimalIntegers) {
  EXPECT_EQ(toIntOrNull(u"42"), 42);
  EXPECT_EQ(toIntOrNull(u"-7"), -7);
  EXPECT_EQ(toIntOrNull(u"+5"), 5);
  // The largest qint64. One more, at the end of the list below, consists of digits alone but no
  // longer fits, so it must give nullopt and not a wrapped value.
  EXPECT_EQ(toIntOrNull(u"9223372036854775807"), Q_INT64_C(9223372036854775807));
  for (const char16_t* bad :
       {u"4a", u"", u"-", u" 42", u"4 2", u"0x10", u"1.5", u"9223372036854775808"})
    EXPECT_EQ(toIntOrNull(bad), std::nullopt) << QString::fromUtf16(bad).toStdString();
}
