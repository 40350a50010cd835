/*
 * Validates and normalises locale codes and keeps each one as a packed integer, so that comparing
 * locales is comparing numbers. A tag goes through parse, which splits it into subtags and passes
 * those that fit to the constructor; the constructor checks them again, fixes their letter case,
 * packs them and swaps deprecated codes. decode reverses the packing for the string accessors and
 * toString. A packed value of 0 means that the code is absent.
 */
#include "app/l10n/app_locale.h"

#include <stdexcept>
#include <string_view>

namespace meridale {

namespace {

// Up to four ASCII characters packed into one integer, first character in the lowest byte; packing
// avoids allocating on every parse of the platform's list.
constexpr std::uint32_t pack(std::string_view code) {
  std::uint32_t packed = 0;
  // "en" packs to 0x6E65: 'e' (0x65) stays in the low byte and 'n' (0x6E) moves up by 8 bits.
  for (std::size_t i = 0; i < code.size(); ++i)
    packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(code[i])) << (8 * i);
  return packed;
}

enum class Case { lower, upper, title };

// Expects a code the constructor has already validated: at most four ASCII characters, so neither
// the cast to char nor the shift loses anything. Title case raises the first letter and lowers the
// rest: "hANT" becomes "Hant".
std::uint32_t pack(QStringView code, Case letterCase) {
  std::uint32_t packed = 0;
  for (qsizetype i = 0; i < code.size(); ++i) {
    char c = static_cast<char>(code[i].unicode());
    const bool upper = letterCase == Case::upper || (letterCase == Case::title && i == 0);
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << (8 * i);
  }
  return packed;
}

// Preferred values from the IANA Language Subtag Registry for the deprecated two-letter codes.
struct Replacement {
  std::uint32_t deprecated;
  std::uint32_t preferred;
};
// Entries must be in lower case, because replaced compares them with codes already packed in lower
// case.
constexpr Replacement kLanguageReplacements[] = {{pack("in"), pack("id")},
                                                 {pack("iw"), pack("he")},
                                                 {pack("ji"), pack("yi")},
                                                 {pack("jw"), pack("jv")},
                                                 {pack("mo"), pack("ro")}};
// Country codes are matched after packing in upper case, so these entries must be upper case.
// Three-digit codes match none of them and stay as they are.
constexpr Replacement kCountryReplacements[] = {{pack("BU"), pack("MM")}, {pack("DD"), pack("DE")},
                                                {pack("FX"), pack("FR")}, {pack("TP"), pack("TL")},
                                                {pack("YD"), pack("YE")}, {pack("ZR"), pack("CD")}};

template <std::size_t N>
std::uint32_t replaced(std::uint32_t code, const Replacement (&table)[N]) {
  for (const Replacement& r : table)
    if (code == r.deprecated) return r.preferred;
  return code;
}

bool allOf(QStringView code, bool (*test)(QChar)) {
  // An empty code would pass, so the callers check the size first.
  for (QChar c : code)
    if (!test(c)) return false;
  return true;
}
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool validLanguage(QStringView s) {
  return (s.size() == 2 || s.size() == 3) && allOf(s, isAsciiLetter);
}
bool validScript(QStringView s) { return s.size() == 4 && allOf(s, isAsciiLetter); }
bool validCountry(QStringView s) {
  return (s.size() == 2 && allOf(s, isAsciiLetter)) || (s.size() == 3 && allOf(s, isAsciiDigit));
}

// The subtag of tag that starts at from, up to the next "_" or "-".
QStringView subtagAt(QStringView tag, qsizetype from) {
  // Returns an empty view when a separator stands at from, which then fails the validity checks.
  qsizetype end = from;
  while (end < tag.size() && tag[end] != u'_' && tag[end] != u'-') ++end;
  return tag.mid(from, end - from);
}

}  // namespace

AppLocale::AppLocale(QStringView language, QStringView script, QStringView country) {
  if (!validLanguage(language) || (!script.isEmpty() && !validScript(script)) ||
      (!country.isEmpty() && !validCountry(country))) {
    throw std::invalid_argument("Not a locale: \"" + language.toString().toStdString() + "_" +
                                script.toString().toStdString() + "_" +
                                country.toString().toStdString() + "\"");
  }
  // Replacement follows the case change, so "IW" is packed as "iw" and then becomes "he".
  m_language = replaced(pack(language, Case::lower), kLanguageReplacements);
  m_script = pack(script, Case::title);
  m_country = replaced(pack(country, Case::upper), kCountryReplacements);
}

std::optional<AppLocale> AppLocale::parse(QStringView tag) {
  const QStringView language = subtagAt(tag, 0);
  if (!validLanguage(language)) return std::nullopt;
  // Steps over the separator. In "zh-Hant-TW" next is 3, then 8 after the script; for plain "de"
  // it is 3, past the end, and both checks below are skipped.
  qsizetype next = language.size() + 1;
  QStringView script, country;
  if (next < tag.size() && validScript(subtagAt(tag, next))) {
    script = subtagAt(tag, next);
    next += script.size() + 1;
  }
  // A subtag that is neither script nor country ends the search: "en-foo-US" gives just "en".
  if (next < tag.size() && validCountry(subtagAt(tag, next))) country = subtagAt(tag, next);
  return AppLocale(language, script, country);
}

QString AppLocale::toString() const {
  QString out = language();
  if (hasScript()) out += u'_' + script();
  if (hasCountry()) out += u'_' + country();
  return out;
}

QString AppLocale::decode(std::uint32_t code) {
  QString out;
  // Takes the lowest byte first, the order pack wrote them in, and stops once no bits are left; a
  // code of 0 gives an empty string.
  for (; code; code >>= 8) out += QChar(static_cast<char16_t>(code & 0xFF));
  return out;
}

}  // namespace meridale
