/*
 * Checks the stored language choice from two sides. The first tests treat LocalePreference as a
 * plain value: text to choice and back, its names in a given catalogue, and which choices a search
 * query finds. The controller tests then open a BoxStore in a temporary directory and run each
 * write to its end before looking, so the box, the controller's current choice and the changed
 * signal can be compared step by step. They also touch the box by its raw key, behind the
 * controller's back, to show when the controller writes.
 */
#include "app/l10n/locale_preference.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include "tests/support/qt_printers.h"

#include "app/l10n/app_localizations_locales.h"
#include "app/l10n/locale_controller.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/box_store/box_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;

namespace {

// Stored text counts only if it equals a choice's storage key, letter case and separator included.
// "pt_PT" is a choice, while "pt-PT" and "EN_US" fall back to system, although AppLocale::parse
// would accept both. Missing, empty and unknown text also reads as system instead of failing.
TEST(LocalePreferenceTest, ReadsTheStoredTextExactly) {
  const std::pair<std::optional<QString>, LocalePreference> cases[] = {
      {std::nullopt, LocalePreference::system},
      {"system", LocalePreference::system},
      {"en", LocalePreference::system},  // supported, but no choice of its own
      {"EN_US", LocalePreference::system},
      {"pt-PT", LocalePreference::system},
      {"", LocalePreference::system},
      {"pt", LocalePreference::portugueseBR},
      {"pt_PT", LocalePreference::portuguesePT},
      {"zh", LocalePreference::chineseHans},
      {"zh_Hant", LocalePreference::chineseHant},
      {"en_GB", LocalePreference::englishUK},
      {"en_US", LocalePreference::englishUS},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(LocalePreference::fromStorage(text), expected)
        << text.value_or("(none)").toStdString();
}

TEST(LocalePreferenceTest, EveryChoiceRoundTripsAndNamesASupportedLocale) {
  const AppLocalizationsEn en;
  for (LocalePreference value : LocalePreference::values()) {
    EXPECT_EQ(LocalePreference::fromStorage(value.storageKey()), value)
        << value.toString().toStdString();
    EXPECT_FALSE(value.localizedName(en).isEmpty());
    // The checks below dereference locale(), so system, which stands for no particular language,
    // has to leave the loop first.
    if (value == LocalePreference::system) continue;
    // The storage key is the locale's own string. If one changed without the other, text saved
    // earlier would no longer match a choice and would read as system.
    EXPECT_EQ(value.locale()->toString(), value.storageKey());
    // Every language name but the two English ones equals the choice's English label.
    if (value != LocalePreference::englishUS && value != LocalePreference::englishUK)
      EXPECT_EQ(value.localizedName(en), value.englishName());
  }
  EXPECT_EQ(LocalePreference(LocalePreference::german).toString(), "LocalePreference.german");
  EXPECT_EQ(LocalePreference(LocalePreference::chineseHant).locale()->script(), "Hant");
  EXPECT_FALSE(LocalePreference(LocalePreference::chineseHant).locale()->hasCountry());
}

// In the German catalogue the choice german is shown as "Deutsch", its native name, though that
// catalogue's own word for it is still the English "German". The system choice has no native name,
// so its localized text is shown.
TEST(LocalePreferenceTest, DisplayNameIsTheNativeNameElseTheLocalizedOne) {
  const AppLocalizationsDe de;
  EXPECT_EQ(LocalePreference(LocalePreference::system).displayName(de), "System default");
  EXPECT_EQ(LocalePreference(LocalePreference::german).displayName(de), "Deutsch");
  EXPECT_EQ(LocalePreference(LocalePreference::german).localizedName(de), "German");
  EXPECT_EQ(LocalePreference(LocalePreference::hindi).displayName(de), "हिन्दी");
}

// A choice matches if the query occurs anywhere in one of its words, whatever the case: "deutsch"
// finds "Deutsch". The matches are gathered in the order of values(), so reordering the choices
// breaks the expected lists even if the same ones match.
TEST(LocalePreferenceTest, MatchesAQueryAgainstEveryCandidateWord) {
  using P = LocalePreference;
  const AppLocalizationsEn en;
  struct Case {
    const char* query;
    std::vector<P::Value> expected;
  };
  const Case cases[] = {
      {"india", {P::hindi, P::gujarati, P::englishIN}},
      {"usa", {P::englishUS}},
      {"en-us", {P::englishUS}},  // the hyphenated storage key
      {"pt", {P::portugueseBR, P::portuguesePT}},
      {"uk", {P::englishUK, P::ukrainian}},
      {"de", {P::system, P::german, P::dutch}},  // "System default" contains it
      {"en",
       {P::englishUS, P::englishUK, P::bengali, P::englishAU, P::englishIN, P::englishCA, P::french,
        P::frenchCA, P::slovak, P::slovenian, P::swedish}},
      {"deutsch", {P::german}},
      {"繁體", {P::chineseHant}},
  };
  for (const Case& c : cases) {
    std::vector<P::Value> matched;
    for (P value : P::values())
      if (value.matches(QString::fromUtf8(c.query), en)) matched.push_back(value.value());
    EXPECT_EQ(matched, c.expected) << c.query;
  }
  for (P value : P::values()) EXPECT_TRUE(value.matches("", en));
}

// The order of the fields matters: the directory must exist before the store opens in it, and as
// fields are destroyed in reverse, the store goes before its directory is removed. The box pointer
// comes from the store and is not deleted here.
class LocaleControllerTest : public ::testing::Test {
 protected:
  SettingsBox settings() { return SettingsBox(*m_box); }
  // An invalid QVariant becomes nullopt, which keeps "nothing stored" apart from an empty text.
  std::optional<QString> stored() const {
    const QVariant value = m_box->get(QString("locale_preference"));
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
  }
  bool storedKeyExists() const { return m_box->containsKey(QString("locale_preference")); }

  QTemporaryDir m_dir{meridale::test::tempRoot() + "/locale-XXXXXX"};
  BoxStore m_store{m_dir.path()};
  Box* m_box = test::runTask(m_store.openBox(SettingsBox::kBoxName));
};

TEST_F(LocaleControllerTest, SetPreferenceStoresThenNotifiesAndSkipsTheCurrentChoice) {
  LocaleController controller(settings());
  QSignalSpy changed(&controller, &LocaleController::changed);
  EXPECT_EQ(controller.preference(), LocalePreference::system);

  test::runTask(controller.setPreference(LocalePreference::german));
  EXPECT_EQ(stored(), "de");
  EXPECT_EQ(changed.count(), 1);

  // Removing the key behind the controller makes a needless write visible: if choosing german
  // again wrote anything, the key would be back.
  test::runTask(m_box->deleteKey(QString("locale_preference")));
  test::runTask(controller.setPreference(LocalePreference::german));
  EXPECT_FALSE(storedKeyExists()) << "the current choice writes nothing";
  EXPECT_EQ(changed.count(), 1);

  // Choosing system stores the text "system", whereas resetToSystem() removes the key. A new
  // controller reads both as system.
  test::runTask(controller.setPreference(LocalePreference::system));
  EXPECT_EQ(stored(), "system");
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(LocaleController(settings()).preference(), LocalePreference::system);
}

TEST_F(LocaleControllerTest, ResetToSystemDeletesTheKeyAndNotifiesOnlyOnAChange) {
  test::runTask(settings().set(SettingsBox::kLocalePreference, "zh_Hant"));
  LocaleController controller(settings());
  EXPECT_EQ(controller.preference(), LocalePreference::chineseHant);
  QSignalSpy changed(&controller, &LocaleController::changed);

  test::runTask(controller.resetToSystem());
  EXPECT_FALSE(storedKeyExists());
  EXPECT_EQ(changed.count(), 1);

  // Already system: the key is deleted again (a stale "system" text goes too), nobody is told.
  test::runTask(m_box->put(QString("locale_preference"), QString("system")));
  test::runTask(controller.resetToSystem());
  EXPECT_FALSE(storedKeyExists());
  EXPECT_EQ(changed.count(), 1);
}

// The locale is read without a controller. An empty box and an unknown text such as "klingon" both
// give nullopt, and each new text shows at the next call, so no earlier answer is kept.
TEST_F(LocaleControllerTest, PersistedLocaleReadsTheBoxAfresh) {
  EXPECT_EQ(LocaleController::persistedLocale(settings()), std::nullopt);
  test::runTask(settings().set(SettingsBox::kLocalePreference, "en_US"));
  EXPECT_EQ(LocaleController::persistedLocale(settings()), AppLocale(u"en", u"", u"US"));
  test::runTask(settings().set(SettingsBox::kLocalePreference, "zh_Hant"));
  EXPECT_EQ(LocaleController::persistedLocale(settings()), AppLocale(u"zh", u"Hant"));
  test::runTask(settings().set(SettingsBox::kLocalePreference, "klingon"));
  EXPECT_EQ(LocaleController::persistedLocale(settings()), std::nullopt);
}

TEST_F(LocaleControllerTest, AStoredValueThatIsNoTextReadsAsSystemAndIsLogged) {
  test::runTask(m_box->put(QString("locale_preference"), qint64(7)));
  // The capture starts after the number is put in the box and before the controller reads it, so
  // the one entry expected comes from the read.
  test::LogCapture log(false);
  EXPECT_EQ(LocaleController(settings()).preference(), LocalePreference::system);
  const std::vector<LogEntry> logged = log.entries;
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, LogLevel::error);
}

}  // namespace
