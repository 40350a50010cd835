/*
 * Turns zoned instants into localized date and time text, and converts the picker's typed text to
 * wall-clock fields and back. The display methods choose a pattern or skeleton, take the ICU
 * formatter for it and the locale tag from icu_formatters, and end in write, which sets the
 * offset, formats the instant and maps the digits. DateInputFormat stands apart: it owns a
 * formatter fixed to en_US and GMT, and the user's locale, clock and digits do not reach it.
 */
#include "app/l10n/app_date_format.h"

#include <unicode/calendar.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include "app/l10n/app_number_format.h"
#include "app/l10n/icu_formatters.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/errors.h"

namespace meridale {

using icu_formatters::fromIcu;
using icu_formatters::toIcu;

namespace {

bool use24Hour(const SettingsBox& settings) {
  return settings.get(SettingsBox::kUse24HourFormat, false);
}

}  // namespace

DateInputFormat::DateInputFormat(QStringView pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(
      toIcu(pattern), icu::Locale("en", "US", nullptr, "numbers=latn"), status);
  if (U_FAILURE(status)) throw BadStateError("ICU could not build an input format.");
  // The fields are counted in milliseconds without an offset, so the formatter has to work in GMT;
  // another zone would shift the hours it writes and parses.
  format->setTimeZone(*icu::TimeZone::getGMT());
  // Strict parsing refuses fields that are out of range: 31/02/2021 fails instead of rolling over
  // into March.
  format->setLenient(false);
  m_format = std::move(format);
}

// Defined here because deleting the formatter needs the complete icu::DateFormat, which the header
// only declares.
DateInputFormat::~DateInputFormat() = default;

QString DateInputFormat::format(const CivilTime& fields) const {
  icu::UnicodeString out;
  m_format->format(UDate(fields.toLocalMs()), out);
  return fromIcu(out);
}

std::optional<CivilTime> DateInputFormat::parse(QStringView text) const {
  const icu::UnicodeString source = toIcu(text);
  icu::ParsePosition position(0);
  const UDate parsed = m_format->parse(source, position);
  // A match that stops early counts as a failure too: "05/01/2021x" leaves the position at 10 of
  // 11 characters.
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
  return CivilTime::fromLocalMs(std::int64_t(parsed));
}

AppDateFormat AppDateFormat::of(const QWidget* widget, const SettingsBox& settings) {
  return from(AppNumberFormat::of(widget, &settings), use24Hour(settings));
}

AppDateFormat AppDateFormat::detached(const SettingsBox& settings) {
  return from(AppNumberFormat::detached(settings), use24Hour(settings));
}

AppDateFormat AppDateFormat::from(const AppNumberFormat& number, bool use24HourFormat) {
  return AppDateFormat(number.localeTag(), use24HourFormat, number.numberingSystem());
}

QString AppDateFormat::time(const ZonedTime& at) const {
  return withPattern(m_use24HourFormat ? u"HH:mm" : u"h:mm a", at);
}

QString AppDateFormat::timeWithoutDayPeriod(const ZonedTime& at) const {
  return withPattern(m_use24HourFormat ? u"H:mm" : u"h:mm", at);
}

QString AppDateFormat::secondsSuffix(const ZonedTime& at) const { return withPattern(u":ss", at); }

QString AppDateFormat::dayPeriodSuffix(const ZonedTime& at) const {
  if (m_use24HourFormat) return {};
  return withPattern(u" a", at);
}

QString AppDateFormat::weekdayMonthDay(const ZonedTime& at) const {
  return withSkeleton(u"MMMEd", at);
}

QString AppDateFormat::mediumDate(const ZonedTime& at) const { return withSkeleton(u"yMMMd", at); }

QString AppDateFormat::longDate(const ZonedTime& at) const { return withSkeleton(u"yMMMMd", at); }

std::pair<QString, QString> AppDateFormat::dayPeriodNames() const {
  // Hour 12 becomes 43,200,000 ms, noon UTC on 1970-01-01. Unlike dayPeriodSuffix, this does not
  // look at the clock setting.
  const auto periodAt = [this](std::int64_t hour) {
    ZonedTime at;
    at.instantMs = hour * 3'600'000;
    return withPattern(u"a", at);
  };
  return {periodAt(0), periodAt(12)};
}

const DateInputFormat& AppDateFormat::timeInput() {
  static const DateInputFormat format(u"hh:mm a");
  return format;
}

const DateInputFormat& AppDateFormat::numericDateInput() {
  static const DateInputFormat format(u"dd/MM/yyyy");
  return format;
}

QString AppDateFormat::write(icu::DateFormat& format, const ZonedTime& at) const {
  // The zone layer decided the offset; ICU only writes the instant in it.
  const auto offsetMs = int32_t(at.period.offset.count() * 1000);
  // The formatter comes in by reference and keeps its zone after the call, so a new zone is
  // allocated only when the raw offset differs. An offset of +05:30 is 19,800 s, hence 19,800,000
  // ms here. adoptTimeZone takes ownership of the pointer, so nothing is deleted in this method.
  if (format.getTimeZone().getRawOffset() != offsetMs)
    format.adoptTimeZone(new icu::SimpleTimeZone(offsetMs, icu::UnicodeString(u"Meridale")));
  icu::UnicodeString out;
  format.format(UDate(at.instantMs), out);
  return mapDigits(fromIcu(out), m_numberingSystem);
}

QString AppDateFormat::withPattern(QStringView pattern, const ZonedTime& at) const {
  return write(icu_formatters::pattern(m_localeTag, pattern), at);
}

QString AppDateFormat::withSkeleton(QStringView skeleton, const ZonedTime& at) const {
  return write(icu_formatters::skeleton(m_localeTag, skeleton), at);
}

}  // namespace meridale
