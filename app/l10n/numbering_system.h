#pragma once

#include <QString>
#include <QStringView>

namespace meridale {

/// The digits numbers are shown in: latin, or the native digits of a language.
enum class NumberingSystem {
  latin,
  arabicIndic,
  arabicIndicExtended,
  bengali,
  devanagari,
  gujarati,
  gurmukhi,
  kannada,
  malayalam,
  odia,
  tamil,
  telugu,
  thai,
};

/// What a numbering system writes: the digits 0 to 9 are the ten code points from zeroDigit; a
/// null separator or sign keeps the formatter's own character.
struct NumberingSystemSymbols {
  char16_t zeroDigit;
  char16_t groupSeparator;
  char16_t decimalSeparator;
  char16_t percentSign;
};

/// The symbols of system.
NumberingSystemSymbols symbolsOf(NumberingSystem system);

/// The native system of a language code ("ar" arabicIndic, "hi" devanagari ...); latin for
/// every language without digits of its own.
NumberingSystem nativeFor(QStringView languageCode);

/// text with its ASCII digits 0 to 9 replaced by the system's digits; everything else, surrogate
/// pairs included, is kept. latin returns text unchanged.
QString mapDigits(QStringView text, NumberingSystem system);

}  // namespace meridale
