/*
 * Answers questions about a language choice from one static table indexed by the enum value, so a
 * LocalePreference itself is just a small number. Stored text comes in through fromStorage, which
 * scans the table for an equal key; storageKey goes the other way, and locale parses that key into
 * an AppLocale. Names come either from the table, the same in every interface language, or from
 * the catalogue the caller passes. The search in matches gathers these texts for one value.
 */
#include "app/l10n/locale_preference.h"

#include "app/l10n/app_localizations.h"

namespace meridale {

namespace {

// One row of the table. The aliases list does not own the array behind it; the rows are static, so
// their arrays live as long as they do. A row left out at the end would still compile,
// zero-filled, with null in storageKey and localizedName.
struct Info {
  const char* name;  // the value's name, for logs
  // ASCII, as it is read as Latin-1. Changing a key makes choices already stored under the old one
  // read as system.
  const char* storageKey;
  const char* nativeName;  // nullptr: none
  const char* englishName;
  std::initializer_list<const char*> aliases;
  QString (AppLocalizations::*localizedName)() const;
};

using L = AppLocalizations;

// In the order of LocalePreference::Value.
const Info kInfo[LocalePreference::kCount] = {
    {"system", "system", nullptr, nullptr, {}, &L::settingsLanguageSystem},
    {"englishUS",
     "en_US",
     "English (US)",
     "United States",
     {"american", "usa"},
     &L::settingsLanguageEnglishUnitedStates},
    {"englishUK",
     "en_GB",
     "English (UK)",
     "United Kingdom",
     {"british", "britain", "england", "uk"},
     &L::settingsLanguageEnglishUnitedKingdom},
    {"hindi", "hi", "हिन्दी", "Hindi", {"india"}, &L::settingsLanguageHindi},
    {"gujarati", "gu", "ગુજરાતી", "Gujarati", {"india"}, &L::settingsLanguageGujarati},
    {"arabic", "ar", "العربية", "Arabic", {"arabic", "saudi"}, &L::settingsLanguageArabic},
    {"bengali", "bn", "বাংলা", "Bengali", {}, &L::settingsLanguageBengali},
    {"catalan", "ca", "Català", "Catalan", {}, &L::settingsLanguageCatalan},
    {"czech", "cs", "Čeština", "Czech", {}, &L::settingsLanguageCzech},
    {"danish", "da", "Dansk", "Danish", {}, &L::settingsLanguageDanish},
    {"german", "de", "Deutsch", "German", {}, &L::settingsLanguageGerman},
    {"greek", "el", "Ελληνικά", "Greek", {}, &L::settingsLanguageGreek},
    {"englishAU",
     "en_AU",
     "English (AU)",
     "English (Australia)",
     {},
     &L::settingsLanguageEnglishau},
    {"englishIN",
     "en_IN",
     "English (IN)",
     "English (India)",
     {"india"},
     &L::settingsLanguageEnglishin},
    {"englishCA", "en_CA", "English (CA)", "English (Canada)", {}, &L::settingsLanguageEnglishca},
    {"spanish", "es", "Español", "Spanish", {}, &L::settingsLanguageSpanish},
    {"spanishMX", "es_MX", "Español (MX)", "Spanish (Mexico)", {}, &L::settingsLanguageSpanishmx},
    {"finnish", "fi", "Suomi", "Finnish", {}, &L::settingsLanguageFinnish},
    {"french", "fr", "Français", "French", {}, &L::settingsLanguageFrench},
    {"frenchCA", "fr_CA", "Français (CA)", "French (Canada)", {}, &L::settingsLanguageFrenchca},
    {"hebrew", "he", "עברית", "Hebrew", {}, &L::settingsLanguageHebrew},
    {"croatian", "hr", "Hrvatski", "Croatian", {}, &L::settingsLanguageCroatian},
    {"hungarian", "hu", "Magyar", "Hungarian", {}, &L::settingsLanguageHungarian},
    {"indonesian", "id", "Bahasa Indonesia", "Indonesian", {}, &L::settingsLanguageIndonesian},
    {"italian", "it", "Italiano", "Italian", {}, &L::settingsLanguageItalian},
    {"japanese", "ja", "日本語", "Japanese", {}, &L::settingsLanguageJapanese},
    {"kannada", "kn", "ಕನ್ನಡ", "Kannada", {}, &L::settingsLanguageKannada},
    {"korean", "ko", "한국어", "Korean", {}, &L::settingsLanguageKorean},
    {"malayalam", "ml", "മലയാളം", "Malayalam", {}, &L::settingsLanguageMalayalam},
    {"marathi", "mr", "मराठी", "Marathi", {}, &L::settingsLanguageMarathi},
    {"malay", "ms", "Bahasa Melayu", "Malay", {}, &L::settingsLanguageMalay},
    {"dutch", "nl", "Nederlands", "Dutch", {}, &L::settingsLanguageDutch},
    {"norwegian", "no", "Norsk", "Norwegian", {}, &L::settingsLanguageNorwegian},
    {"odia", "or", "ଓଡ଼ିଆ", "Odia", {}, &L::settingsLanguageOdia},
    {"punjabi", "pa", "ਪੰਜਾਬੀ", "Punjabi", {}, &L::settingsLanguagePunjabi},
    {"polish", "pl", "Polski", "Polish", {}, &L::settingsLanguagePolish},
    {"portugueseBR",
     "pt",
     "Português (BR)",
     "Portuguese (Brazil)",
     {},
     &L::settingsLanguagePortuguesebr},
    {"portuguesePT",
     "pt_PT",
     "Português (PT)",
     "Portuguese (Portugal)",
     {},
     &L::settingsLanguagePortuguesept},
    {"romanian", "ro", "Română", "Romanian", {}, &L::settingsLanguageRomanian},
    {"russian", "ru", "Русский", "Russian", {}, &L::settingsLanguageRussian},
    {"slovak", "sk", "Slovenčina", "Slovak", {}, &L::settingsLanguageSlovak},
    {"slovenian", "sl", "Slovenščina", "Slovenian", {}, &L::settingsLanguageSlovenian},
    {"swedish", "sv", "Svenska", "Swedish", {}, &L::settingsLanguageSwedish},
    {"tamil", "ta", "தமிழ்", "Tamil", {}, &L::settingsLanguageTamil},
    {"telugu", "te", "తెలుగు", "Telugu", {}, &L::settingsLanguageTelugu},
    {"thai", "th", "ไทย", "Thai", {}, &L::settingsLanguageThai},
    {"turkish", "tr", "Türkçe", "Turkish", {}, &L::settingsLanguageTurkish},
    {"ukrainian", "uk", "Українська", "Ukrainian", {}, &L::settingsLanguageUkrainian},
    {"urdu", "ur", "اردو", "Urdu", {}, &L::settingsLanguageUrdu},
    {"vietnamese", "vi", "Tiếng Việt", "Vietnamese", {}, &L::settingsLanguageVietnamese},
    {"chineseHans", "zh", "简体中文", "Chinese (Simplified)", {}, &L::settingsLanguageChinesehans},
    {"chineseHant",
     "zh_Hant",
     "繁體中文",
     "Chinese (Traditional)",
     {},
     &L::settingsLanguageChinesehant},
};

// Indexes without a range check, so the rows must keep the enum's order: german has the value 10
// and reads row 10, "de". A value inserted in the enum alone would shift every later one onto its
// neighbour's row.
const Info& info(LocalePreference preference) { return kInfo[preference.value()]; }

// Null becomes none rather than an empty string, which lets displayName fall back. The text is
// decoded as UTF-8 because the native names use many scripts.
std::optional<QString> optionalText(const char* text) {
  return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

}  // namespace

const std::array<LocalePreference, LocalePreference::kCount>& LocalePreference::values() {
  // Built once, on first use. The casts rely on the enum running from 0 to kCount - 1 without
  // gaps.
  static const auto all = [] {
    std::array<LocalePreference, kCount> out;
    for (int i = 0; i < kCount; ++i) out[i] = static_cast<Value>(i);
    return out;
  }();
  return all;
}

LocalePreference LocalePreference::fromStorage(const std::optional<QString>& text) {
  if (text) {
    // The comparison is case-sensitive and accepts no near forms: "en_GB" gives englishUK, while
    // "en-GB" or "en_gb" falls through to system.
    for (LocalePreference value : values())
      if (*text == QLatin1String(info(value).storageKey)) return value;
  }
  return system;
}

QString LocalePreference::storageKey() const { return QString::fromLatin1(info(*this).storageKey); }

std::optional<AppLocale> LocalePreference::locale() const {
  // The key "system" is a marker, not a locale name, so it is kept from the parser.
  if (m_value == system) return std::nullopt;
  return AppLocale::parse(storageKey());
}

std::optional<QString> LocalePreference::nativeName() const {
  return optionalText(info(*this).nativeName);
}

std::optional<QString> LocalePreference::englishName() const {
  return optionalText(info(*this).englishName);
}

QStringList LocalePreference::aliases() const {
  QStringList out;
  // Latin-1 is enough for the ASCII aliases in the table; a UTF-8 alias in another script would
  // come out garbled.
  for (const char* alias : info(*this).aliases) out.append(QString::fromLatin1(alias));
  return out;
}

QString LocalePreference::displayName(const AppLocalizations& l10n) const {
  // Only system lacks a native name. The argument of value_or is evaluated first, so the catalogue
  // getter runs for the other values too.
  return nativeName().value_or(localizedName(l10n));
}

QString LocalePreference::localizedName(const AppLocalizations& l10n) const {
  return (l10n.*info(*this).localizedName)();
}

// Collects the words of the value, then looks for query inside each. The words are lower-cased but
// query is not: "IND" finds nothing, while "ind" finds hindi, gujarati and englishIN among others.
bool LocalePreference::matches(const QString& query, const AppLocalizations& l10n) const {
  if (query.isEmpty()) return true;
  QStringList words;
  if (const auto name = nativeName()) words.append(*name);
  if (const auto name = englishName()) words.append(*name);
  words.append(localizedName(l10n));
  words.append(storageKey());
  // Lets "pt-pt" find portuguesePT, whose key lower-cases to "pt_pt".
  words.append(QString(storageKey()).replace(u'_', u'-'));
  if (const auto code = locale()) words.append(code->language());
  words.append(aliases());
  for (const QString& word : words)
    if (word.toLower().contains(query)) return true;
  return false;
}

QString LocalePreference::toString() const {
  // Uses the enumerator's name, not the key: englishUK gives "LocalePreference.englishUK" though
  // it is stored as "en_GB".
  return QStringLiteral("LocalePreference.") + QLatin1String(info(*this).name);
}

}  // namespace meridale
