#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "app/l10n/app_locale.h"

namespace meridale {

class AppLocalizations;

/// The user's language choice: the system's languages, or one of 51 fixed locales. Stored in
/// the "settings" box under "locale_preference" as its storage key.
class LocalePreference {
 public:
  enum Value : std::uint8_t {
    system,
    englishUS,
    englishUK,
    hindi,
    gujarati,
    arabic,
    bengali,
    catalan,
    czech,
    danish,
    german,
    greek,
    englishAU,
    englishIN,
    englishCA,
    spanish,
    spanishMX,
    finnish,
    french,
    frenchCA,
    hebrew,
    croatian,
    hungarian,
    indonesian,
    italian,
    japanese,
    kannada,
    korean,
    malayalam,
    marathi,
    malay,
    dutch,
    norwegian,
    odia,
    punjabi,
    polish,
    portugueseBR,
    portuguesePT,
    romanian,
    russian,
    slovak,
    slovenian,
    swedish,
    tamil,
    telugu,
    thai,
    turkish,
    ukrainian,
    urdu,
    vietnamese,
    chineseHans,
    chineseHant
  };
  static constexpr int kCount = 52;

  /// system, the default choice.
  constexpr LocalePreference() = default;
  constexpr LocalePreference(Value value) : m_value(value) {}

  /// All 52 values in their fixed order.
  static const std::array<LocalePreference, kCount>& values();

  /// The value whose storage key is exactly text; system when there is none or no text.
  static LocalePreference fromStorage(const std::optional<QString>& text);

  Value value() const { return m_value; }
  /// The text stored for the value: "system", "en_US", "zh_Hant" ...
  QString storageKey() const;
  /// The locale handed to the view tree; none for system.
  std::optional<AppLocale> locale() const;
  /// The language's name in itself ("Deutsch"); none for system.
  std::optional<QString> nativeName() const;
  /// The English label, a search word and the language list's sort key; none for system.
  std::optional<QString> englishName() const;
  /// Further lower-case search words.
  QStringList aliases() const;

  /// nativeName when there is one, else localizedName.
  QString displayName(const AppLocalizations& l10n) const;
  /// The value's name in the catalogue's language ("German", "System default").
  QString localizedName(const AppLocalizations& l10n) const;
  /// Whether the value fits query (already trimmed and lower-cased): the empty query fits all;
  /// else any of the names, the storage key (also with "-" for "_"), the language code or an
  /// alias contains it.
  bool matches(const QString& query, const AppLocalizations& l10n) const;

  /// "LocalePreference.german", for logs.
  QString toString() const;

  friend bool operator==(LocalePreference, LocalePreference) = default;

 private:
  Value m_value = system;
};

}  // namespace meridale
