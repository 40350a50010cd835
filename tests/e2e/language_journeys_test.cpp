// A language picked in the settings changes the texts on the spot, native digits follow their
// setting, and the choice outlives a relaunch.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

// The catalogue's text for `key` in `locale`; empty when the locale or the key is missing.
QString catalogueText(const QString& locale, const char* key) {
  QFile file(QString(MERIDALE_L10N_RESOURCES) + "/" + locale + ".json");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const Json texts = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (!texts.is_object() || !texts.contains(key)) return {};
  const Json& entry = texts[key];
  return QString::fromStdString(entry.is_string() ? entry.get<std::string>()
                                                  : entry.value("text", std::string()));
}

bool hasArabicIndicDigit(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() >= 0x0660 && c.unicode() <= 0x0669; });
}

// From the home page through the settings to the language sheet, and the pick of `locale`.
bool pickLanguage(AppProcess& app, const QString& locale, const QString& languageTitle) {
  if (!app.tapTo({{"class", "meridale::SecondaryButton"},
                  {"in", {{"class", "meridale::HomeButtonTools"}}},
                  {"index", 3}},
                 "/settings"))
    return false;
  if (!app.tapTo({{"text", languageTitle.toStdString()}, {"index", 0}}, "/settings/language"))
    return false;
  const Json choice = {{"name", locale.toStdString()}};
  if (!app.tapUntil({{"class", "meridale::SettingsNavTile"}},
                    [&] { return !app.find(choice).empty(); }))
    return false;
  app.snapshot("language-sheet");
  return app.tapUntil(choice, [&] { return app.find(choice).empty(); });
}

// Disabled until it has run against the German and Arabic catalogues; without them it skips.
TEST(LanguageJourney, DISABLED_TheLanguageChangesAtOnceAndOutlivesARelaunch) {
  // German gives only a few texts of its own (the language title stays English); the
  // native-digits setting is one of them.
  const QString germanDigits = catalogueText("de", "settingsNativeDigitsTitle");
  const QString arabicLanguage = catalogueText("ar", "settingsLanguageTitle");
  const QString arabicDigits = catalogueText("ar", "settingsNativeDigitsTitle");
  const QString arabicAppTitle = catalogueText("ar", "settingsAppTitle");
  if (germanDigits.isEmpty() || arabicLanguage.isEmpty() || arabicDigits.isEmpty() ||
      arabicAppTitle.isEmpty())
    GTEST_SKIP() << "the German or Arabic catalogue is not in " MERIDALE_L10N_RESOURCES " yet";

  Device device;
  {
    AppProcess app(device);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(onboardAsGuest(app));
    ASSERT_TRUE(pickLanguage(app, "de", "Language"));
    ASSERT_TRUE(app.tapTo({{"name", "Back"}}, "/settings")) << app.describeScreen();
    ASSERT_TRUE(app.tapTo({{"text", "App Settings"}, {"index", 0}}, "/settings/app"))
        << app.describeScreen();
    ASSERT_TRUE(eventually([&] {
      return !app.find({{"text", germanDigits.toStdString()}}).empty();
    })) << app.describeScreen();
    app.snapshot("german");
    ASSERT_TRUE(app.tapTo({{"name", "Back"}}, "/settings"));
    ASSERT_TRUE(app.tapTo({{"name", "Back"}}, "/home"));
    ASSERT_TRUE(pickLanguage(app, "ar", "Language"));
    ASSERT_TRUE(eventually([&] {
      return !app.find({{"text", arabicLanguage.toStdString()}}).empty();
    })) << app.describeScreen();
    app.snapshot("arabic");
    ASSERT_TRUE(app.tapTo({{"name", "Back"}}, "/settings"));
    ASSERT_TRUE(app.tapTo({{"text", arabicAppTitle.toStdString()}, {"index", 0}}, "/settings/app"));
    const Json digits = {{"text", arabicDigits.toStdString()},
                         {"class", "meridale::SettingsCheckBox"}};
    ASSERT_TRUE(app.click(digits)) << app.describeScreen();
    app.snapshot("native-digits");
    ASSERT_TRUE(app.tapTo({{"name", "Back"}}, "/settings"));
    ASSERT_TRUE(app.tapTo({{"name", "Back"}}, "/home"));
    ASSERT_TRUE(eventually([&] {
      const std::optional<QString> clock = cardClock(app);
      return clock && hasArabicIndicDigit(*clock);
    })) << app.describeScreen();
    app.snapshot("arabic-home");
    app.quit();
  }

  AppProcess again(device, {}, "relaunch");
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.reaches("/home"));
  EXPECT_TRUE(eventually([&] {
    const std::optional<QString> clock = cardClock(again);
    return clock && hasArabicIndicDigit(*clock);
  })) << again.describeScreen();
  again.expectOk({{"cmd", "go"}, {"location", "/settings"}});
  EXPECT_TRUE(eventually([&] {
    return !again.find({{"text", arabicLanguage.toStdString()}}).empty();
  })) << again.describeScreen();
  again.snapshot("relaunched-arabic");
  again.quit();
}

}  // namespace
}  // namespace meridale::e2e
