/*
 * Maps languages to their native digits and rewrites ASCII digits into them, using two constant
 * tables. A caller goes from a language code through nativeFor to a system, and from there to
 * symbolsOf for the separators or to mapDigits for finished text. mapDigits changes digits only;
 * separators and the percent sign are left to whoever uses the symbols.
 */
#include "app/l10n/numbering_system.h"

#include <array>

namespace meridale {

namespace {

constexpr char16_t kArabicGroup = u'\u066C';
constexpr char16_t kArabicDecimal = u'\u066B';
constexpr char16_t kArabicPercent = u'\u066A';

// In the order of the enumeration.
constexpr std::array<NumberingSystemSymbols, 13> kSymbols = {{
    {u'0', 0, 0, 0},
    {u'\u0660', kArabicGroup, kArabicDecimal, kArabicPercent},
    {u'\u06F0', kArabicGroup, kArabicDecimal, kArabicPercent},
    {u'\u09E6', 0, 0, 0},
    {u'\u0966', 0, 0, 0},
    {u'\u0AE6', 0, 0, 0},
    {u'\u0A66', 0, 0, 0},
    {u'\u0CE6', 0, 0, 0},
    {u'\u0D66', 0, 0, 0},
    {u'\u0B66', 0, 0, 0},
    {u'\u0BE6', 0, 0, 0},
    {u'\u0C66', 0, 0, 0},
    {u'\u0E50', 0, 0, 0},
}};

// The code is two letters plus the terminator that the string literal brings along.
struct NativeLanguage {
  char16_t code[3];
  NumberingSystem system;
};

constexpr std::array<NativeLanguage, 13> kNativeLanguages = {{
    {u"ar", NumberingSystem::arabicIndic},
    {u"ur", NumberingSystem::arabicIndicExtended},
    {u"bn", NumberingSystem::bengali},
    {u"hi", NumberingSystem::devanagari},
    {u"mr", NumberingSystem::devanagari},
    {u"gu", NumberingSystem::gujarati},
    {u"pa", NumberingSystem::gurmukhi},
    {u"kn", NumberingSystem::kannada},
    {u"ml", NumberingSystem::malayalam},
    {u"or", NumberingSystem::odia},
    {u"ta", NumberingSystem::tamil},
    {u"te", NumberingSystem::telugu},
    {u"th", NumberingSystem::thai},
}};

}  // namespace

// Uses the enumerator's value as the index, so a system added to the enumeration needs its row at
// the same position in kSymbols.
NumberingSystemSymbols symbolsOf(NumberingSystem system) {
  return kSymbols[static_cast<std::size_t>(system)];
}

// Compares exactly two code units, case included: "ar" matches, but "AR", "ar_EG" and an empty
// code end up as latin.
NumberingSystem nativeFor(QStringView languageCode) {
  for (const NativeLanguage& language : kNativeLanguages)
    if (languageCode == QStringView(language.code, 2)) return language.system;
  return NumberingSystem::latin;
}

QString mapDigits(QStringView text, NumberingSystem system) {
  if (system == NumberingSystem::latin) return text.toString();
  const char16_t zero = symbolsOf(system).zeroDigit;
  QString out(text.size(), Qt::Uninitialized);
  QChar* write = out.data();
  // Every zero digit lies in the basic plane and no surrogate is an ASCII digit, so mapping
  // code units maps code points and leaves surrogate pairs as they are.
  for (const QChar c : text) {
    // With devanagari, '7' becomes U+0966 + 7 = U+096D. Digits that are already native fall
    // outside the ASCII range and stay as they are.
    const char16_t unit = c.unicode();
    *write++ = (unit >= u'0' && unit <= u'9') ? QChar(char16_t(zero + (unit - u'0'))) : c;
  }
  return out;
}

}  // namespace meridale
