#include "app/l10n/app_locale.h"

#include <QList>
#include <stdexcept>

namespace meridale {

namespace {

// Preferred values from the IANA Language Subtag Registry for the deprecated two-letter codes.
struct Replacement {
  const char* deprecated;
  const char* preferred;
};
constexpr Replacement kLanguageReplacements[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
constexpr Replacement kCountryReplacements[] = {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"},
                                                {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}};

// Up to four ASCII characters packed into one integer, first character in the lowest byte.
std::uint32_t pack(const QString& code) {
  std::uint32_t packed = 0;
  for (qsizetype i = 0; i < code.size(); ++i)
    packed |= static_cast<std::uint32_t>(code[i].toLatin1()) << (8 * i);
  return packed;
}

bool allOf(QStringView code, bool (*test)(QChar)) {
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

QString replaced(QString code, const auto& table) {
  for (const Replacement& r : table)
    if (code == QLatin1String(r.deprecated)) return QString::fromLatin1(r.preferred);
  return code;
}

}  // namespace

AppLocale::AppLocale(QStringView language, QStringView script, QStringView country) {
  if (!validLanguage(language) || (!script.isEmpty() && !validScript(script)) ||
      (!country.isEmpty() && !validCountry(country))) {
    throw std::invalid_argument("Not a locale: \"" + language.toString().toStdString() + "_" +
                                script.toString().toStdString() + "_" +
                                country.toString().toStdString() + "\"");
  }
  m_language = pack(replaced(language.toString().toLower(), kLanguageReplacements));
  if (!script.isEmpty()) {
    const QString s = script.toString().toLower();
    m_script = pack(s.left(1).toUpper() + s.mid(1));
  }
  if (!country.isEmpty())
    m_country = pack(replaced(country.toString().toUpper(), kCountryReplacements));
}

std::optional<AppLocale> AppLocale::parse(QStringView tag) {
  QList<QStringView> parts;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= tag.size(); ++i) {
    if (i == tag.size() || tag[i] == u'_' || tag[i] == u'-') {
      parts.append(tag.mid(start, i - start));
      start = i + 1;
    }
  }
  if (parts.isEmpty() || !validLanguage(parts[0])) return std::nullopt;
  qsizetype next = 1;
  QStringView script, country;
  if (next < parts.size() && validScript(parts[next])) script = parts[next++];
  if (next < parts.size() && validCountry(parts[next])) country = parts[next];
  return AppLocale(parts[0], script, country);
}

QString AppLocale::toString() const {
  QString out = language();
  if (hasScript()) out += u'_' + script();
  if (hasCountry()) out += u'_' + country();
  return out;
}

QString AppLocale::decode(std::uint32_t code) {
  QString out;
  for (; code; code >>= 8) out += QChar(static_cast<char16_t>(code & 0xFF));
  return out;
}

}  // namespace meridale
