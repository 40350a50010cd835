#include "app/l10n/icu_formatters.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <QHash>
#include <memory>

#include "packages/tamsel/errors.h"

namespace meridale::icu_formatters {

namespace {

// ICU's defaults are native digits for ar, bn and mr and Latin for hi and th; forcing Latin
// leaves the one decision to the digit mapping. The keyword goes in by its legacy name:
// parsing a "-u-nu-latn" tag loads ICU's whole table of extension keys, which cost the first
// clock of every launch several milliseconds.
icu::Locale latinDigitsLocale(const QString& localeTag) {
  if (localeTag.isEmpty()) return icu::Locale("en", nullptr, nullptr, "numbers=latn");
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(localeTag.toStdString(), status);
  if (U_SUCCESS(status)) locale.setKeywordValue("numbers", "latn", status);
  if (U_FAILURE(status) || locale.isBogus())
    return icu::Locale("en", nullptr, nullptr, "numbers=latn");
  return locale;
}

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status))
    throw BadStateError(std::string("ICU could not build the ") + what + " (" +
                        u_errorName(status) + ").");
}

using NumberFormats = QHash<QString, std::shared_ptr<icu::NumberFormat>>;
using DateFormats = QHash<QString, std::shared_ptr<icu::DateFormat>>;

const icu::NumberFormat& cachedNumberFormat(NumberFormats& cache, const QString& localeTag,
                                            UNumberFormatStyle style, const char* what) {
  auto found = cache.constFind(localeTag);
  if (found != cache.constEnd()) return **found;
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createInstance(latinDigitsLocale(localeTag), style, status));
  check(status, what);
  cache.insert(localeTag, format);
  return *format;
}

QString dateKey(const QString& localeTag, QStringView text) {
  return localeTag + QChar(u'\x1f') + text.toString();
}

icu::DateFormat& storeDateFormat(DateFormats& cache, const QString& key,
                                 const icu::UnicodeString& pattern, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_shared<icu::SimpleDateFormat>(pattern, locale, status);
  check(status, "date format");
  // Callers set the zone of each time they format; until then UTC, never ICU's own zone rules.
  format->setTimeZone(*icu::TimeZone::getGMT());
  cache.insert(key, format);
  return *format;
}

}  // namespace

const icu::NumberFormat& decimal(const QString& localeTag) {
  static NumberFormats cache;
  return cachedNumberFormat(cache, localeTag, UNUM_DECIMAL, "decimal format");
}

const icu::NumberFormat& percent(const QString& localeTag) {
  static NumberFormats cache;
  return cachedNumberFormat(cache, localeTag, UNUM_PERCENT, "percent format");
}

icu::DateFormat& pattern(const QString& localeTag, QStringView pattern) {
  static DateFormats cache;
  const QString key = dateKey(localeTag, pattern);
  auto found = cache.constFind(key);
  if (found != cache.constEnd()) return **found;
  return storeDateFormat(cache, key, toIcu(pattern), latinDigitsLocale(localeTag));
}

icu::DateFormat& skeleton(const QString& localeTag, QStringView skeleton) {
  static DateFormats cache;
  const QString key = dateKey(localeTag, skeleton);
  auto found = cache.constFind(key);
  if (found != cache.constEnd()) return **found;
  const icu::Locale locale = latinDigitsLocale(localeTag);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  check(status, "date pattern generator");
  const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
  check(status, "date pattern");
  return storeDateFormat(cache, key, best, locale);
}

}  // namespace meridale::icu_formatters
