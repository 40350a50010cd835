#include <gtest/gtest.h>

#include "tests/support/qt_printers.h"

#include "app/l10n/app_localizations_locales.h"
#include "app/l10n/tests/fixture/app_localizations_locales.h"

using namespace meridale;

namespace {

std::shared_ptr<const fixture::AppLocalizations> fixtureFor(std::string_view name) {
  auto catalogue = fixture::makeAppLocalizations(name);
  EXPECT_NE(catalogue, nullptr) << name;
  return catalogue;
}

}  // namespace

// Each locale falls back key by key: its own text, then its parent's, then the template's.
TEST(CatalogueTest, FallsBackKeyByKeyAlongTheParentChain) {
  struct Case {
    std::string_view locale;
    QString greeting, farewell, colour;
  };
  const Case cases[] = {
      {"zh_Hant", "您好", "再见", "Color"},  // own, then zh, then English
      {"zh", "你好", "再见", "Color"},
      {"pt_PT", "Olá", "Adeus", "Color"},  // pt's greeting, own farewell
      {"en_GB", "Hello", "Goodbye", "Colour"},
      {"de", "Hello", "Goodbye", "Color"},  // gives nothing: English throughout
  };
  for (const Case& c : cases) {
    const auto l10n = fixtureFor(c.locale);
    EXPECT_EQ(l10n->greeting(), c.greeting) << c.locale;
    EXPECT_EQ(l10n->farewell(), c.farewell) << c.locale;
    EXPECT_EQ(l10n->colour(), c.colour) << c.locale;
    EXPECT_EQ(l10n->localeName(), QString::fromLatin1(c.locale.data(), c.locale.size()));
  }
}

TEST(CatalogueTest, AMissingKeyGivesExactlyTheEnglishText) {
  EXPECT_EQ(fixtureFor("zh_Hant")->sharePrefix(), "Share this: ");
  EXPECT_EQ(fixtureFor("pt_PT")->sharePrefix(), "Share this: ");
}

TEST(CatalogueTest, ClassesFollowTheLocaleInheritance) {
  const auto enGb = fixtureFor("en_GB");
  EXPECT_NE(dynamic_cast<const fixture::AppLocalizationsEn*>(enGb.get()), nullptr);
  const auto zhHant = fixtureFor("zh_Hant");
  EXPECT_NE(dynamic_cast<const fixture::AppLocalizationsZh*>(zhHant.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const fixture::AppLocalizationsEn*>(fixtureFor("de").get()), nullptr);
  EXPECT_EQ(fixture::makeAppLocalizations("xx"), nullptr);
}

TEST(CatalogueTest, InsertsPlaceholdersInTheTemplatesOrderWithoutQuoting) {
  const auto en = fixtureFor("en");
  EXPECT_EQ(en->versionWithBuild("45", "2.3.0"), "v2.3.0 (45)");
  EXPECT_EQ(en->clockOf("Tokyo"), "Tokyo's clock");
  EXPECT_EQ(en->clockOf(""), "'s clock");
  // A value is inserted as it is, also when it looks like a placeholder or the marker.
  EXPECT_EQ(en->clockOf("{name}\u0001"
                        "0"),
            "{name}\u0001"
            "0's clock");
  EXPECT_EQ(fixtureFor("ar")->clockOf("طوكيو"), "ساعة طوكيو");
}

TEST(CatalogueTest, SameAsKeysAndReferencesRepeatTheOtherKeysTextInTheLocale) {
  EXPECT_EQ(fixtureFor("en")->homeTitle(), "Hello");
  EXPECT_EQ(fixtureFor("zh_Hant")->homeTitle(), "您好");
  // ar.json gives greeting as "@farewell".
  EXPECT_EQ(fixtureFor("ar")->greeting(), "مع السلامة");
  EXPECT_EQ(fixtureFor("ar")->homeTitle(), "مع السلامة");
}

TEST(CatalogueTest, ChoosesPluralFormsByExactCountThenTheLocalesRule) {
  struct Case {
    std::string_view locale;
    std::int64_t count;
    QString expected;
  };
  const Case cases[] = {
      {"en", 0, "0 tags"},    {"en", 1, "1 tag"},    {"en", 2, "2 tags"},
      {"en", 21, "21 tags"},  // English has no "one" for 21: the rule gives other
      {"de", 1, "1 tag"},     // English fallback keeps its forms
      {"ar", 0, "لا وسوم"},   {"ar", 1, "وسم واحد"}, {"ar", 2, "وسمان"},
      {"ar", 3, "3 وسوم"},    {"ar", 11, "11 وسمًا"}, {"ar", 100, "100 وسم"},
      {"ar", 102, "102 وسم"},  // the rule says two only for exactly 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixtureFor(c.locale)->tagCount(c.count, QString::number(c.count)), c.expected)
        << c.locale << " " << c.count;
  }
  // The form is chosen from the count, whatever digits its text carries.
  EXPECT_EQ(fixtureFor("ar")->tagCount(3, "٣"), "٣ وسوم");
  // A message without the rule's category takes other: zoneCount has no few or many in ar.
  EXPECT_EQ(fixtureFor("ar")->zoneCount(3, "3"), "3 منطقة");
  EXPECT_EQ(fixtureFor("ar")->zoneCount(11, "11"), "11 منطقة");
  EXPECT_EQ(fixtureFor("ar")->zoneCount(0, "0"), "لا مناطق");
}

// greetingHint repeats greeting except in zh_Hant, which keeps its parent zh's text.
TEST(CatalogueTest, SameAsWithExceptionsAndAliases) {
  const std::pair<std::string_view, QString> hints[] = {
      {"en", "Hello"}, {"ar", "مع السلامة"}, {"zh", "你好"}, {"zh_Hant", "你好"}, {"pt_PT", "Olá"}};
  for (const auto& [locale, hint] : hints) {
    EXPECT_EQ(fixtureFor(locale)->greetingHint(), hint) << locale;
    EXPECT_EQ(fixtureFor(locale)->welcome(), fixtureFor(locale)->greeting()) << locale;
  }
  EXPECT_EQ(fixtureFor("zh_Hant")->greeting(), "您好");
  EXPECT_EQ(fixtureFor("ar")->placeClock("طوكيو"), "ساعة طوكيو");
}

TEST(CatalogueTest, RealCatalogueHasEveryLocaleWithItsOwnName) {
  for (std::string_view name : appLocalizationsLocaleNames()) {
    const auto l10n = makeAppLocalizations(name);
    ASSERT_NE(l10n, nullptr) << name;
    EXPECT_EQ(l10n->localeName(), QString::fromLatin1(name.data(), name.size()));
  }
  EXPECT_EQ(appLocalizationsLocaleNames().size(), 52u);
}
