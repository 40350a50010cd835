#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace meridale {

/// A locale as the catalogue compares it: a language code, an optional script code and an
/// optional country code. Unlike QLocale it keeps the codes it is given ("no" stays "no"),
/// except that deprecated codes are replaced by their preferred values ("iw" -> "he").
class AppLocale {
 public:
  /// Codes are normalised to "en", "Hant", "GB". Throws std::invalid_argument for a language
  /// that is not 2 or 3 letters, a script that is not 4 letters or a country that is neither
  /// 2 letters nor 3 digits.
  explicit AppLocale(QStringView language, QStringView script = {}, QStringView country = {});

  /// A locale from a tag such as "en_US", "zh-Hant-TW" or "de"; subtags after the country
  /// (variants, extensions) are ignored. nullopt when the tag does not start with a language.
  static std::optional<AppLocale> parse(QStringView tag);

  QString language() const { return decode(m_language); }
  /// Empty when the locale has no script.
  QString script() const { return decode(m_script); }
  /// Empty when the locale has no country.
  QString country() const { return decode(m_country); }
  bool hasScript() const { return m_script != 0; }
  bool hasCountry() const { return m_country != 0; }

  /// "zh_Hant_TW", "en_US", "de".
  QString toString() const;

  friend bool operator==(const AppLocale&, const AppLocale&) = default;

  /// Packed codes, for cheap comparisons in the selection rule.
  std::uint32_t languageCode() const { return m_language; }
  std::uint32_t scriptCode() const { return m_script; }
  std::uint32_t countryCode() const { return m_country; }

 private:
  static QString decode(std::uint32_t code);

  std::uint32_t m_language = 0;
  std::uint32_t m_script = 0;
  std::uint32_t m_country = 0;
};

}  // namespace meridale
