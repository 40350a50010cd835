/*
 * Checks the translations in two ways: as raw catalogue texts, read through the shared helpers
 * that load the catalogue once, and as the finished texts that the localization classes return.
 * The raw checks cover script, fonts, copies of the English text and agreed wording; the others
 * cover rules of single languages and the order in which a locale falls back to its parent and to
 * English. Some checks read JSON tables from the test data folder. Several language checks are
 * skipped while the language has no file of its own.
 */
#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "app/l10n/app_localizations_locales.h"
#include "app/l10n/tests/test_locale.h"
#include "app/l10n/tests/translated_texts.h"
#include "app/l10n/toolkit_localizations.h"
#include "tests/support/qt_printers.h"

using namespace meridale;

namespace {

// Reached from the resource folder by way of its parent, so the resources and the tests folder
// have to stay side by side.
const std::filesystem::path kTranslationData =
    std::filesystem::path(MERIDALE_L10N_RESOURCES) / ".." / "tests" / "data";

// The languages that translate (nearly) every key; their files may not have landed yet.
const char* const kFullTranslations[] = {"ar", "gu", "hi"};

// False both for a locale the catalogue doesn't know and for one that is listed with no file.
// Callers rely on this before they dereference catalogueLocale().
bool hasOwnFile(const std::string& locale) {
  const l10n::Locale* entry = test::catalogueLocale(locale);
  return entry && !entry->file.empty();
}

// A language that is not in the table counts as Latin. A new language in another script therefore
// needs a row here, or its first letter fails the script test.
std::set<UScriptCode> scriptsOfLanguage(const std::string& locale) {
  static const std::map<std::string, std::set<UScriptCode>> kScripts = {
      {"ar", {USCRIPT_ARABIC}},     {"ur", {USCRIPT_ARABIC}},
      {"hi", {USCRIPT_DEVANAGARI}}, {"mr", {USCRIPT_DEVANAGARI}},
      {"gu", {USCRIPT_GUJARATI}},   {"bn", {USCRIPT_BENGALI}},
      {"pa", {USCRIPT_GURMUKHI}},   {"or", {USCRIPT_ORIYA}},
      {"ta", {USCRIPT_TAMIL}},      {"te", {USCRIPT_TELUGU}},
      {"kn", {USCRIPT_KANNADA}},    {"ml", {USCRIPT_MALAYALAM}},
      {"th", {USCRIPT_THAI}},       {"he", {USCRIPT_HEBREW}},
      {"el", {USCRIPT_GREEK}},      {"ru", {USCRIPT_CYRILLIC}},
      {"uk", {USCRIPT_CYRILLIC}},   {"zh", {USCRIPT_HAN}},
      {"ko", {USCRIPT_HANGUL}},     {"ja", {USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA}}};
  // Cuts the region or script off the name: "zh_Hant" is looked up as "zh" and gives Han. Without
  // an underscore find() returns npos and substr() keeps the whole name, so "de" stays "de", has
  // no row and gives Latin.
  const auto it = kScripts.find(locale.substr(0, locale.find('_')));
  return it == kScripts.end() ? std::set<UScriptCode>{USCRIPT_LATIN} : it->second;
}

// The text without its placeholders and the names every language writes in Latin letters (file
// formats among them; the time field writes its day period as AM or PM in every language, so its hint does too where the
// language has no day periods of its own to type).
QString withoutPlaceholdersAndNames(QString text) {
  // Matches names such as {count}: a small letter, then letters or digits, in braces. Left in,
  // their Latin letters would fail in a text of another script.
  static const QRegularExpression kPlaceholder(R"(\{[a-z][A-Za-z0-9]*\})");
  // The match is case-sensitive, which is why the app's name is listed in two spellings. A new
  // Latin name used in translations has to be added here.
  static const QRegularExpression kNames(
      R"(Meridale|MERIDALE|Tollgrove|Slack|Discord|GitHub|UTC|AM/PM|JPEG|PNG|GIF|BMP)");
  // The text came in by value, so removing parts in place leaves the caller's text whole for the
  // failure message.
  return text.remove(kPlaceholder).remove(kNames);
}

// Names a text in failure messages, for example "de toolkit.backButtonTooltip#other".
std::string where(const test::TranslatedText& t) { return t.locale + " " + t.key + "#" + t.form; }

// Digits, punctuation and spaces are of the common script (or inherit one, as joiners do), so
// only letters have to be of the language's script.
TEST(TranslationChecksTest, EveryTextIsWrittenInItsLanguagesScript) {
  for (const test::TranslatedText& t : test::translatedTexts()) {
    const std::set<UScriptCode> allowed = scriptsOfLanguage(t.locale);
    // Goes by code points rather than QChars, so a character beyond U+FFFF is looked up as one
    // character and not as two surrogates.
    for (char32_t cp : withoutPlaceholdersAndNames(t.text).toUcs4()) {
      UErrorCode status = U_ZERO_ERROR;
      const UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
      if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED || allowed.count(script))
        continue;
      ADD_FAILURE() << where(t) << ": U+" << std::hex << static_cast<unsigned>(cp) << " is "
                    << uscript_getName(script) << " in \"" << t.text.toStdString() << "\"";
      // One failure is enough for a text, since the rest of it is probably in the same wrong
      // script; the outer loop goes on with the next text.
      break;
    }
  }
}

TEST(TranslationChecksTest, EveryTextRendersWithTheInterfaceOrAnInstalledFont) {
  // Starts with all code points in use, each once, and shrinks as fonts turn out to cover them.
  // Control characters below 0x20, such as the line feed in a headline, are left out because no
  // glyph is drawn for them.
  std::set<char32_t> uncovered;
  for (const test::TranslatedText& t : test::translatedTexts())
    for (char32_t cp : t.text.toUcs4())
      if (cp >= 0x20) uncovered.insert(cp);
  // The interface font first, then every installed family until nothing is left.
  QStringList families = {"Inter"};
  families += QFontDatabase::families();
  for (const QString& family : families) {
    // A raw font answers for its own glyphs alone, without the fallback fonts that QFont would
    // bring in, so coverage is credited to the family being asked.
    const QRawFont font = QRawFont::fromFont(QFont(family));
    std::erase_if(uncovered, [&](char32_t cp) { return font.supportsCharacter(uint(cp)); });
    // Stops at the first font that completes the coverage, which saves loading the remaining
    // families.
    if (uncovered.empty()) break;
  }
  // What is left has no font. Each such character is reported once, with the first text that uses
  // it, so that a missing font doesn't flood the output.
  for (char32_t cp : uncovered) {
    for (const test::TranslatedText& t : test::translatedTexts()) {
      if (!t.text.toUcs4().contains(cp)) continue;
      ADD_FAILURE() << "no installed font draws U+" << std::hex << static_cast<unsigned>(cp)
                    << " of " << where(t);
      break;
    }
  }
}

// A full translation that keeps an English text is a forgotten key unless reviewed.
TEST(TranslationChecksTest, FullTranslationsDifferFromEnglishButForTheReviewedList) {
  std::ifstream in(kTranslationData / "same_as_english.json");
  // Stops here if the list can't be opened, because parsing an empty stream would throw and hide
  // the reason.
  ASSERT_TRUE(in);
  const nlohmann::json reviewed = nlohmann::json::parse(in);
  for (const char* language : kFullTranslations) {
    if (!hasOwnFile(language)) continue;
    std::set<std::string> allowed, same;
    // A language missing from the list gets an empty array, so none of its texts may then equal
    // the English one.
    for (const auto& key : reviewed.value(language, nlohmann::json::array()))
      allowed.insert(key.get<std::string>());
    for (const auto& [key, forms] : test::catalogueLocale(language)->texts) {
      const l10n::Texts& english = test::loadedCatalogue().key(key).english;
      for (const auto& [form, text] : forms) {
        // A language can have plural forms that English lacks; those are compared with the English
        // "other" form. The template must therefore have an "other" form for such a key, as the
        // iterator is dereferenced below.
        const auto englishForm =
            english.count(form) ? english.find(form) : english.find(l10n::kOther);
        // One equal form is enough to mark the key, and the set keeps it once however many forms
        // match.
        if (text == englishForm->second) same.insert(key);
      }
    }
    // The list is held to in both directions. An equal text that isn't listed fails here; a listed
    // key whose text has since been translated fails in the next loop, so the list can't keep
    // stale entries.
    for (const std::string& key : same)
      EXPECT_TRUE(allowed.count(key)) << language << " " << key << " is its English text";
    for (const std::string& key : allowed)
      EXPECT_TRUE(same.count(key)) << language << " " << key << " is listed but translated";
  }
}

TEST(TranslationChecksTest, LanguageRulesHold) {
  // Runs over all the locale names, translated or not, so a translation that writes this number in
  // other digits or drops it fails.
  for (std::string_view name : appLocalizationsLocaleNames()) {
    EXPECT_TRUE(makeAppLocalizations(name)->shellErrorMessageVariant29().contains("1985")) << name;
  }
  if (hasOwnFile("ar")) {
    const l10n::Locale& ar = *test::catalogueLocale("ar");
    for (const char* key :
         {"entityTagCount", "entityUiTimezoneCount", "entityUiDurationSeconds",
          "entityUiDurationMinutes", "entityUiDurationHours", "entityUiDurationDays"}) {
      // The numbers are positions in kFormNames. For these two forms the Arabic text has to
      // express the number in words; isDigit() knows the decimal digits of other scripts too, so
      // Arabic-Indic digits fail as well as Western ones.
      for (const int form : {1, 2}) {
        // Must come before the at() calls below, which would throw for a missing key or form.
        ASSERT_TRUE(ar.texts.count(key) && ar.texts.at(key).count(form)) << key << " " << form;
        const QString text = QString::fromStdString(ar.texts.at(key).at(form));
        EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            << key << "#" << l10n::kFormNames[form]
            << " names its number in digits: " << text.toStdString();
      }
    }
    const auto l10n = makeAppLocalizations("ar");
    EXPECT_FALSE(l10n->shellErrorMessageVariant25().contains("12"));
    EXPECT_TRUE(l10n->servicesUiInTimeZone("New York").endsWith("New York"));
    const QString message = l10n->remindersDeleteConfirmMessage("Standup");
    // The title is located first, then the quotation marks are sought outwards from it: an opening
    // one before it and a closing one after it. Marks elsewhere in the message don't satisfy this.
    const auto title = message.indexOf("Standup");
    EXPECT_TRUE(message.lastIndexOf(u'«', title) >= 0 && message.indexOf(u'»', title) > title)
        << message.toStdString();
  }
  if (hasOwnFile("gu")) {
    const auto l10n = makeAppLocalizations("gu");
    EXPECT_FALSE(l10n->shellErrorMessageVariant25().contains("12"));
    const QString inZone = l10n->servicesUiInTimeZone("New York");
    // "New York" has 8 characters, at 0 to 7, so the size check makes sure that at(8) below
    // exists.
    ASSERT_TRUE(inZone.startsWith("New York") && inZone.size() > 8) << inZone.toStdString();
    UErrorCode status = U_ZERO_ERROR;
    // The character right after the name must be a Gujarati letter, which means the suffix is
    // joined to the name with no space between them.
    EXPECT_EQ(uscript_getScript(inZone.at(8).unicode(), &status), USCRIPT_GUJARATI)
        << inZone.toStdString();
  }
  if (hasOwnFile("hi")) {
    const auto l10n = makeAppLocalizations("hi");
    EXPECT_TRUE(l10n->shellErrorMessageVariant25().contains("12"));
    // Hindi differs from Gujarati on both points: it keeps the digits 12, and it puts a space
    // after the name of the zone.
    EXPECT_TRUE(l10n->servicesUiInTimeZone("New York").startsWith("New York "));
  }
  // The text has to begin with 404 in Bengali digits. This check isn't tied to a file of the
  // language, so it runs in any case.
  EXPECT_TRUE(AppLocalizationsBn().notFoundSemanticsLabel().startsWith(u"৪০৪"));
}

// The golden tables hold texts as the files write them, placeholders included; "key#form" names
// one plural form.
TEST(TranslationChecksTest, GoldenTextsKeepTheirWording) {
  const auto folder = kTranslationData / "golden";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no golden tables yet";
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    // The file name without its extension is the locale: "pt_PT.json" holds the texts of pt_PT. A
    // file named after an unknown locale ends the test.
    const std::string locale = file.path().stem().string();
    const l10n::Locale* entry = test::catalogueLocale(locale);
    ASSERT_TRUE(entry) << file.path();
    std::ifstream in(file.path());
    const nlohmann::json golden = nlohmann::json::parse(in);
    for (const auto& [name, expected] : golden.items()) {
      // Splits the name at "#". A bare "notFoundHeadline" has none, so the whole name is the key
      // and the form is "other"; "entityTagCount#other" leads to the same kind of lookup with the
      // form spelled out.
      const std::string key = name.substr(0, name.find('#'));
      const std::string formName =
          name.find('#') == std::string::npos ? "other" : name.substr(name.find('#') + 1);
      // The position of the name in kFormNames is the number under which the catalogue stores the
      // form.
      const auto form = std::find(l10n::kFormNames.begin(), l10n::kFormNames.end(), formName);
      ASSERT_NE(form, l10n::kFormNames.end()) << locale << " " << name;
      const auto texts = entry->texts.find(key);
      // Looks at the texts the locale gives itself, so a golden key that the locale merely
      // inherits fails. These are ASSERTs because the iterators are dereferenced next.
      ASSERT_NE(texts, entry->texts.end()) << locale << " " << name << " has no text";
      const auto text = texts->second.find(int(form - l10n::kFormNames.begin()));
      ASSERT_NE(text, texts->second.end()) << locale << " " << name << " has no such form";
      // Compares the stored text before any placeholder is filled in; a mismatch doesn't stop the
      // remaining comparisons.
      EXPECT_EQ(text->second, expected.get<std::string>()) << locale << " " << name;
    }
  }
}

TEST(TranslationChecksTest, LocalesTakeTheirOwnTextsThenTheirParentsThenEnglish) {
  const AppLocalizationsEn en;
  const AppLocalizationsDe de;
  EXPECT_EQ(de.settingsNativeDigitsTitle(), QString::fromUtf8("Landesübliche Ziffern verwenden"));
  EXPECT_EQ(de.notFoundHeadline(), "Falsche Zeit.\nFalscher Ort.");
  // German gives no text for this key, so the call must end at the English one, while the two
  // above it are German's own.
  EXPECT_EQ(de.settingsLanguageTitle(), en.settingsLanguageTitle());
  EXPECT_EQ(AppLocalizationsZhHant().notFoundHomeAction(),
            AppLocalizationsZh().notFoundHomeAction());
  // The counterpart of the check before it: zh_Hant takes the home action from zh but has a
  // headline of its own.
  EXPECT_NE(AppLocalizationsZhHant().notFoundHeadline(), AppLocalizationsZh().notFoundHeadline());

  // pt_PT gives its six texts and the share word, each unlike Brazil's; the rest is Brazil's.
  const l10n::Locale& ptPt = *test::catalogueLocale("pt_PT");
  const l10n::Locale& pt = *test::catalogueLocale("pt");
  std::set<std::string> given;
  for (const auto& [key, texts] : ptPt.texts) {
    given.insert(key);
    // A text equal to Brazil's would be needless, as it is inherited anyway. The at() call also
    // requires that pt gives the key itself.
    EXPECT_NE(texts, pt.texts.at(key)) << key;
  }
  const std::set<std::string> expected = {"entityUiShare",
                                          "notFoundDescription",
                                          "settingsNativeDigitsDescription",
                                          "settingsNativeDigitsTitle",
                                          "settingsTimezoneAutoDetectErrorDescription",
                                          "settingsTimezoneAutoDetectReportIssue",
                                          "settingsTimezoneAutoDetectSystemValue"};
  // Compares whole sets, so both a lost text and an extra one fail. Whoever adds a text to pt_PT
  // has to add its key above.
  EXPECT_EQ(given, expected);
  EXPECT_EQ(AppLocalizationsPtPt().notFoundHeadline(), AppLocalizationsPt().notFoundHeadline());

  // The British spellings in en_GB and en_IN; the other English variants keep the American.
  using Getter = QString (AppLocalizations::*)() const;
  // Pointers to the getters of the base class let one table be read from any variant and from the
  // template.
  const std::pair<Getter, const char*> british[] = {
      {&AppLocalizations::authInitializeAppError,
       "Failed to initialise the app. Please try again later."},
      {&AppLocalizations::onboardingSetupInitError,
       "Failed to initialise the app. Please try again!"},
      {&AppLocalizations::entityColorLabel, "Colour"},
      {&AppLocalizations::shellUploadStateCanceled, "Cancelled"},
      {&AppLocalizations::servicesUiUploadCanceled, "Upload cancelled."},
      {&AppLocalizations::settingsAboutViewLicensesAction, "View Licences"},
      {&AppLocalizations::settingsLicensesTitle, "Licences"},
  };
  for (const char* name : {"en_GB", "en_IN", "en_AU", "en_CA", "en_US"}) {
    const auto l10n = makeAppLocalizations(name);
    // Turning the literal into a std::string makes this a comparison of the characters; two const
    // char pointers would compare addresses.
    const bool isBritish = name == std::string("en_GB") || name == std::string("en_IN");
    for (const auto& [getter, text] : british)
      EXPECT_EQ((*l10n.*getter)(), isBritish ? QString(text) : (en.*getter)()) << name;
    // replace() changes a string in place, hence the copy below. Apart from "apologize" turning
    // into "apologise", the British text must match the American one exactly.
    const QString american = en.shellForceUpdateDescription();
    EXPECT_EQ(l10n->shellForceUpdateDescription(),
              isBritish ? QString(american).replace("apologize", "apologise") : american)
        << name;
  }
}

TEST(TranslationChecksTest, ToolkitTextsFollowTheLanguage) {
  // "de_CH" expects the German text because the lookup goes by language alone, and "fa" expects
  // "Back" because a language without toolkit texts falls back to English.
  const std::pair<const char*, const char*> cases[] = {{"de", "Zurück"},    {"de_CH", "Zurück"},
                                                       {"zh_Hant", "返回"}, {"en_GB", "Back"},
                                                       {"ar", "رجوع"},      {"fa", "Back"}};
  for (const auto& [tag, back] : cases) {
    const ToolkitLocalizations toolkit(test::locale(tag));
    EXPECT_EQ(toolkit.backButtonTooltip(), QString::fromUtf8(back)) << tag;
  }
  EXPECT_EQ(ToolkitLocalizations(test::locale("fr")).popupMenuLabel(), "Menu contextuel");
  EXPECT_EQ(ToolkitLocalizations(test::locale("en")).modalBarrierDismissLabel(), "Dismiss");
}

}  // namespace
