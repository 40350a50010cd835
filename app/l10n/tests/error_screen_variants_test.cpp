/*
 * Checks how an error screen picks one title and one message from fixed sets of variants. Two
 * seeds decide two indices, and the texts are then looked up by index in whatever language is
 * passed, so a rebuild or a language change keeps the variant. The message also goes through a
 * digit mapping given by the caller, for which two small helpers here serve as examples.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/l10n/app_localizations_locales.h"
#include "app/l10n/error_screen_variants.h"
#include "tests/support/qt_printers.h"

using namespace meridale;

namespace {

// Shifts each ASCII digit by its distance from '0' into the block starting at U+0966, so '5'
// becomes U+096B. Other characters stay.
QString devanagariDigits(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c >= u'0' && c <= u'9') c = QChar(u'\u0966' + (c.unicode() - u'0'));
  return out;
}

QString unchanged(const QString& text) { return text; }

// The first message seed that draws index; the draws are deterministic for a seed.
std::uint32_t messageSeedFor(int index) {
  // The loop has no upper limit and ends only on a match, so index must lie from 0 to
  // kMessageCount - 1. The title seed is fixed at 0, which relies on the message draw depending on
  // the message seed alone.
  for (std::uint32_t seed = 0;; ++seed)
    if (ErrorScreenVariants(0, seed).messageIndex() == index) return seed;
}

TEST(ErrorScreenVariantsTest, SeededDrawsStayTheSameAcrossRebuildsAndLanguages) {
  const ErrorScreenVariants variants(7, 11);
  const ErrorScreenVariants again(7, 11);
  EXPECT_EQ(again.titleIndex(), variants.titleIndex());
  EXPECT_EQ(again.messageIndex(), variants.messageIndex());

  const AppLocalizationsEn en;
  const AppLocalizationsDe de;
  const QString title = variants.title(en);
  const QString message = variants.message(en, unchanged);
  EXPECT_EQ(variants.title(en), title);
  EXPECT_EQ(variants.message(en, unchanged), message);
  // An untranslated language shows the same variant, in its (English) text.
  EXPECT_EQ(variants.title(de), title);
  EXPECT_EQ(variants.message(de, unchanged), message);

  // Two screens seeded apart draw other variants.
  const ErrorScreenVariants other(8, 12);
  // One differing index is enough, because two seeds may well share a title when there are only
  // eight.
  EXPECT_TRUE(other.titleIndex() != variants.titleIndex() ||
              other.messageIndex() != variants.messageIndex());
}

TEST(ErrorScreenVariantsTest, IndicesCoverEveryVariantInKeyOrder) {
  const AppLocalizationsEn en;
  std::set<QString> titles, messages;
  // With 35 messages, 2000 even draws give about 57 for each, enough for every variant to turn up.
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    const ErrorScreenVariants variants(seed, seed);
    ASSERT_GE(variants.titleIndex(), 0);
    ASSERT_LT(variants.titleIndex(), ErrorScreenVariants::kTitleCount);
    ASSERT_GE(variants.messageIndex(), 0);
    ASSERT_LT(variants.messageIndex(), ErrorScreenVariants::kMessageCount);
    titles.insert(variants.title(en));
    messages.insert(variants.message(en, unchanged));
    if (variants.titleIndex() == 0) {
      EXPECT_EQ(variants.title(en), "Clockblocked!");
    } else if (variants.titleIndex() == 7) {
      // Indices count from 0 but catalogue keys from 1: index 7 is Variant8, and index 34 below is
      // Variant35.
      EXPECT_EQ(variants.title(en), en.shellErrorTitleVariant8());
    }
    if (variants.messageIndex() == 34) {
      EXPECT_EQ(variants.message(en, unchanged), en.shellErrorMessageVariant35());
    }
  }
  // The sets hold texts, not indices, so these sizes also require that no two variants share the
  // same English wording.
  EXPECT_EQ(titles.size(), 8u);
  EXPECT_EQ(messages.size(), 35u);
}

// Titles take no digit mapping at all: title() has no way to receive one.
TEST(ErrorScreenVariantsTest, TheMessageTakesTheLanguagesDigits) {
  const AppLocalizationsHi hi;
  // Message 28 is the one whose text contains a year, 1985. Reordering the message keys means
  // changing this index.
  const ErrorScreenVariants variants(3, messageSeedFor(28));
  const QString message = variants.message(hi, devanagariDigits);
  // The escapes spell 1985 in Devanagari digits.
  EXPECT_TRUE(message.contains(u"\u0967\u096F\u096E\u096B")) << message.toStdString();
  EXPECT_FALSE(message.contains("1985"));
  EXPECT_TRUE(variants.message(hi, unchanged).contains("1985"));
}

TEST(ErrorScreenVariantsTest, UnseededScreensDrawInRange) {
  std::set<int> seen;
  for (int i = 0; i < 100; ++i) {
    const ErrorScreenVariants variants;
    EXPECT_LT(variants.messageIndex(), ErrorScreenVariants::kMessageCount);
    EXPECT_LT(variants.titleIndex(), ErrorScreenVariants::kTitleCount);
    seen.insert(variants.messageIndex());
  }
  // 100 draws from 35 values landing on one would mean the generator is not drawing at all.
  EXPECT_GT(seen.size(), 1u);
}

}  // namespace
