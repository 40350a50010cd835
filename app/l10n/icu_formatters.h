#pragma once

// Built ICU formatters, kept per locale tag for the process (building one costs far more than
// formatting with it). User-interface thread only. Every formatter writes Latin digits: the
// digit mapping of the callers decides the digits shown.

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <QString>
#include <QStringView>

namespace meridale::icu_formatters {

/// The locale's standard decimal format, with grouping.
const icu::NumberFormat& decimal(const QString& localeTag);
/// The locale's standard percent format.
const icu::NumberFormat& percent(const QString& localeTag);
/// A formatter of the literal pattern with the locale's symbols.
icu::DateFormat& pattern(const QString& localeTag, QStringView pattern);
/// A formatter of the locale's own pattern for the skeleton.
icu::DateFormat& skeleton(const QString& localeTag, QStringView skeleton);

inline icu::UnicodeString toIcu(QStringView text) {
  return icu::UnicodeString(text.utf16(), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace meridale::icu_formatters
