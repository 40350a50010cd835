/*
 * Formats numbers for a locale and then rewrites them in the digits and symbols of a numbering
 * system. The factories of, forLocale and detached all end in formatFor, which pairs a hyphenated
 * language tag with either the language's native digits or Latin ones. Integers and percentages
 * are written by the ICU formatter for that tag and then pass through localizeNumber; padded
 * numbers and clocks are built by hand and need just the digit mapping. detached shares one cached
 * format between its callers.
 */
#include "app/l10n/app_number_format.h"

#include <optional>

#include "app/l10n/icu_formatters.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/errors.h"

namespace meridale {

namespace {

constexpr const char* kNoNumberScope =
    "AppNumberFormat.of was called for a widget without a LocalizationScope above it.";

bool nativeDigitsAllowed(const SettingsBox* settings) {
  return !settings || settings->get(SettingsBox::kUseNativeDigits, true);
}

AppNumberFormat formatFor(const AppLocale& locale, bool nativeDigits) {
  // The digits follow the language alone; script and country affect only the tag.
  return AppNumberFormat(AppNumberFormat::languageTagOf(locale),
                         nativeDigits ? nativeFor(locale.language()) : NumberingSystem::latin);
}

// The one detached format and the pair it was built from.
struct DetachedEntry {
  std::optional<AppLocale> choice;
  bool nativeDigits;
  AppNumberFormat format;
};

std::optional<DetachedEntry>& detachedCache() {
  static std::optional<DetachedEntry> entry;
  return entry;
}

}  // namespace

AppNumberFormat AppNumberFormat::of(const QWidget* widget, const SettingsBox* settings) {
  const LocalizationScope* scope = LocalizationScope::find(widget);
  if (!scope) throw BadStateError(kNoNumberScope);
  return forLocale(scope->locale(), settings);
}

AppNumberFormat AppNumberFormat::forLocale(const AppLocale& locale, const SettingsBox* settings) {
  return formatFor(locale, nativeDigitsAllowed(settings));
}

AppNumberFormat AppNumberFormat::detached(const SettingsBox& settings) {
  // Both inputs are read on every call, so a changed setting takes effect at the next call without
  // anyone clearing the cache.
  const std::optional<AppLocale> choice = LocaleController::persistedLocale(settings);
  const bool nativeDigits = nativeDigitsAllowed(&settings);
  std::optional<DetachedEntry>& cache = detachedCache();
  if (cache && cache->choice == choice && cache->nativeDigits == nativeDigits) return cache->format;
  // The new entry is complete before it replaces the old one, so an exception while resolving
  // leaves the cache as it was. Callers get a copy, which a later rebuild does not touch.
  cache = DetachedEntry{choice, nativeDigits, formatFor(resolveAppLocale(choice), nativeDigits)};
  return cache->format;
}

bool AppNumberFormat::hasNativeDigitsFor(const AppLocale& locale) {
  return nativeFor(locale.language()) != NumberingSystem::latin;
}

QString AppNumberFormat::languageTagOf(const AppLocale& locale) {
  QString tag = locale.language();
  if (locale.hasScript()) tag += u'-' + locale.script();
  if (locale.hasCountry()) tag += u'-' + locale.country();
  return tag;
}

QString AppNumberFormat::integer(std::int64_t value) const {
  icu::UnicodeString out;
  icu_formatters::decimal(m_localeTag).format(int64_t(value), out);
  return localizeNumber(icu_formatters::fromIcu(out));
}

QString AppNumberFormat::percent(double fraction) const {
  icu::UnicodeString out;
  icu_formatters::percent(m_localeTag).format(fraction, out);
  return localizeNumber(icu_formatters::fromIcu(out));
}

QString AppNumberFormat::paddedInteger(std::int64_t value) const {
  // Through unsigned, so the smallest value has an absolute value too.
  const std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
  // Padding only adds characters: 5 becomes "05", while 123 stays "123".
  return digits(QString::number(magnitude).rightJustified(2, u'0'));
}

QString AppNumberFormat::durationClock(std::chrono::microseconds duration) const {
  const std::int64_t length = duration.count();
  const std::int64_t hours = length / 3'600'000'000;
  // Both divisions truncate toward zero, so hours and minutes share the sign of the length. For
  // -90 minutes, hours is -1 and minutes is -90 + 60 = -30, written as "-1:30".
  const std::int64_t minutes = length / 60'000'000 - 60 * hours;
  const std::uint64_t absHours = hours < 0 ? 0 - std::uint64_t(hours) : std::uint64_t(hours);
  // The sign comes from the whole length, because hours alone would lose it: -30 minutes has 0
  // hours and still reads "-0:30".
  return QChar(length < 0 ? u'-' : u'+') + digits(QString::number(absHours)) + u':' +
         paddedInteger(minutes);
}

QString AppNumberFormat::localizeNumber(const QString& formatted) const {
  // Latin output keeps the separators ICU chose for the locale.
  if (m_numberingSystem == NumberingSystem::latin) return formatted;
  const NumberingSystemSymbols symbols = symbolsOf(m_numberingSystem);
  QString out = digits(formatted);
  // One pass over the text, so a symbol just put in is not replaced again. A comma is taken as the
  // group separator and a point as the decimal separator; a symbol of 0 leaves the character
  // alone.
  for (QChar& c : out) {
    const char16_t unit = c.unicode();
    if (unit == u',' && symbols.groupSeparator)
      c = QChar(symbols.groupSeparator);
    else if (unit == u'.' && symbols.decimalSeparator)
      c = QChar(symbols.decimalSeparator);
    else if (unit == u'%' && symbols.percentSign)
      c = QChar(symbols.percentSign);
  }
  return out;
}

}  // namespace meridale
