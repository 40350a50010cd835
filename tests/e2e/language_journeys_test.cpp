// A language picked in the settings changes the texts on the spot, native digits follow their
// setting, and the choice outlives a relaunch.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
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

// The app bar's back arrow; its tooltip is in the chosen language.
const Json kBack = {{"class", "meridale::AppBarButton"},
                    {"in", {{"class", "meridale::AdaptiveAppBar"}}}};

// From the home page to the settings hub.
bool openSettings(AppProcess& app) {
  return app.tapTo({{"class", "meridale::SecondaryButton"},
                    {"in", {{"class", "meridale::HomeButtonTools"}}},
                    {"index", 3}},
                   "/settings");
}

// From the home page through the settings to the language sheet, a search for `search` (the
// list is longer than the sheet) and the pick of `locale`.
bool pickLanguage(AppProcess& app, const QString& locale, const QString& search,
                  const QString& languageTitle) {
  if (!openSettings(app)) return false;
  if (!app.tapTo({{"text", languageTitle.toStdString()}, {"index", 0}}, "/settings/language"))
    return false;
  const Json field = {{"class", "QLineEdit"},
                      {"in", {{"class", "meridale::LanguageSelectionSheet"}}}};
  if (!app.tapUntil({{"class", "meridale::SettingsNavTile"}},
                    [&] { return !app.find(field).empty(); }))
    return false;
  app.snapshot("language-sheet");
  app.expectOk({{"cmd", "type"}, {"text", search.toStdString()}, {"into", field}});
  const Json choice = {{"name", locale.toStdString()}, {"class", "meridale::VellWell"}};
  if (app.waitFor(choice).is_null()) {
    ADD_FAILURE() << "no row " << locale.toStdString() << " for " << search.toStdString() << "\n"
                  << app.describeScreen();
    return false;
  }
  app.snapshot("language-search");
  return app.tapUntil(choice, [&] { return app.find(choice).empty(); });
}

// Once one page alone is on the screen: a page sliding in leaves the last one showing.
bool settled(AppProcess& app) {
  return eventually([&] { return app.find({{"class", "meridale::CustomScaffold"}}).size() == 1; });
}

bool showsText(AppProcess& app, const QString& text) {
  return eventually([&] { return !app.find({{"text", text.toStdString()}}).empty(); });
}

bool clockHasArabicIndicDigits(AppProcess& app) {
  const std::optional<QString> clock = cardClock(app);
  return clock && hasArabicIndicDigit(*clock);
}

bool clockHasLatinDigits(AppProcess& app) {
  const std::optional<QString> clock = cardClock(app);
  return clock && !hasArabicIndicDigit(*clock) && clock->contains(QRegularExpression("[0-9]"));
}

TEST(LanguageJourney, TheLanguageChangesAtOnceAndOutlivesARelaunch) {
  // German gives only a few texts of its own (the hub's titles stay English); the automatic
  // time-zone setting is one of them.
  const QString germanAutoDetect = catalogueText("de", "settingsTimezoneAutoDetectTitle");
  const QString arabicLanguage = catalogueText("ar", "settingsLanguageTitle");
  const QString arabicDigits = catalogueText("ar", "settingsNativeDigitsTitle");
  const QString arabicAppTitle = catalogueText("ar", "settingsAppTitle");
  const QString arabicEmptyHome = catalogueText("ar", "homeEmptyState");
  if (germanAutoDetect.isEmpty() || arabicLanguage.isEmpty() || arabicDigits.isEmpty() ||
      arabicAppTitle.isEmpty() || arabicEmptyHome.isEmpty())
    GTEST_SKIP() << "the German or Arabic catalogue is not in " MERIDALE_L10N_RESOURCES " yet";

  Device device;
  {
    AppProcess app(device);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(onboardAsGuest(app));
    ASSERT_TRUE(eventually([&] { return clockHasLatinDigits(app); })) << app.describeScreen();

    ASSERT_TRUE(pickLanguage(app, "de", "German", "Language"));
    // The page under the sheet follows at once.
    EXPECT_TRUE(showsText(app, "Deutsch")) << app.describeScreen();
    ASSERT_TRUE(app.tapTo(kBack, "/settings")) << app.describeScreen();
    ASSERT_TRUE(app.tapTo({{"text", "Timezone"}, {"index", 0}}, "/settings/timezone"))
        << app.describeScreen();
    ASSERT_TRUE(showsText(app, germanAutoDetect)) << app.describeScreen();
    settled(app);
    app.snapshot("german");
    ASSERT_TRUE(app.tapTo(kBack, "/settings"));
    ASSERT_TRUE(app.tapTo(kBack, "/home"));

    ASSERT_TRUE(pickLanguage(app, "ar", "Arabic", "Language"));
    ASSERT_TRUE(showsText(app, arabicLanguage)) << app.describeScreen();
    settled(app);
    app.snapshot("arabic");
    ASSERT_TRUE(app.tapTo(kBack, "/settings"));
    ASSERT_TRUE(app.tapTo(kBack, "/home"));
    // Native digits are on unless turned off.
    ASSERT_TRUE(eventually([&] { return clockHasArabicIndicDigits(app); })) << app.describeScreen();
    // The home page was under the settings all along and follows too.
    EXPECT_TRUE(showsText(app, arabicEmptyHome)) << app.describeScreen();
    settled(app);
    app.snapshot("arabic-home");

    ASSERT_TRUE(openSettings(app));
    ASSERT_TRUE(app.tapTo({{"text", arabicAppTitle.toStdString()}, {"index", 0}}, "/settings/app"))
        << app.describeScreen();
    const Json digits = {{"text", arabicDigits.toStdString()},
                         {"class", "meridale::KitCheckBox"}};
    ASSERT_TRUE(app.tapUntil(digits, [&] {
      const Json boxes = app.find(digits);
      return !boxes.empty() && !boxes[0].value("checked", true);
    }));
    settled(app);
    app.snapshot("native-digits-off");
    ASSERT_TRUE(app.tapTo(kBack, "/settings"));
    ASSERT_TRUE(app.tapTo(kBack, "/home"));
    ASSERT_TRUE(eventually([&] { return clockHasLatinDigits(app); })) << app.describeScreen();
    app.quit();
  }

  AppProcess again(device, {}, "relaunch");
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.reaches("/home")) << again.exitDescription().toStdString();
  EXPECT_TRUE(eventually([&] { return clockHasLatinDigits(again); })) << again.describeScreen();
  ASSERT_TRUE(openSettings(again));
  EXPECT_TRUE(showsText(again, arabicLanguage)) << again.describeScreen();
  settled(again);
  again.snapshot("relaunched-arabic");
  again.quit();
}

// Reset App takes the language choice with the rest: the hub the language reset redraws must
// not read the store that the sign-out just took down.
TEST(LanguageJourney, ResetAppInArabicStartsOverInTheSystemLanguage) {
  const QString arabicLanguage = catalogueText("ar", "settingsLanguageTitle");
  const QString arabicReset = catalogueText("ar", "settingsResetAppAction");
  if (arabicLanguage.isEmpty() || arabicReset.isEmpty())
    GTEST_SKIP() << "the Arabic catalogue is not in " MERIDALE_L10N_RESOURCES " yet";

  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  ASSERT_TRUE(pickLanguage(app, "ar", "Arabic", "Language"));
  ASSERT_TRUE(showsText(app, arabicLanguage)) << app.describeScreen();
  ASSERT_TRUE(app.tapTo(kBack, "/settings")) << app.describeScreen();
  settled(app);
  app.snapshot("arabic-hub");

  const Json confirm = {{"name", "confirm"},
                        {"in", {{"class", "meridale::ConfirmationBottomSheet"}}}};
  ASSERT_TRUE(app.tapUntil({{"name", "accountButton"}, {"text", arabicReset.toStdString()}}, [&] {
    return !app.find(confirm).empty();
  })) << app.describeScreen();
  app.snapshot("arabic-reset-confirm");
  ASSERT_TRUE(app.tapTo(confirm, "/welcome", 30000)) << app.exitDescription().toStdString() << "\n"
                                                     << app.errors().right(4000).toStdString();
  // The redraws of the language reset come after the sign-out has ended.
  QTest::qWait(1500);
  ASSERT_TRUE(app.running()) << app.exitDescription().toStdString() << "\n"
                             << app.errors().right(4000).toStdString();
  EXPECT_TRUE(showsText(app, "Get Started")) << app.describeScreen();
  app.snapshot("welcome-after-reset");
  app.quit();
  EXPECT_EQ(app.exitDescription(), "exit 0");
}

}  // namespace
}  // namespace meridale::e2e
