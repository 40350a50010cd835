#pragma once

#include <unicode/uversion.h>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <utility>

#include "app/l10n/numbering_system.h"
#include "packages/zones/civil_time.h"
#include "packages/zones/zone.h"

class QWidget;

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace meridale {

class AppNumberFormat;
class SettingsBox;

/// A fixed, unlocalized input pattern of the date-time picker, in en_US with ASCII digits.
class DateInputFormat {
 public:
  explicit DateInputFormat(QStringView pattern);
  ~DateInputFormat();
  DateInputFormat(const DateInputFormat&) = delete;
  DateInputFormat& operator=(const DateInputFormat&) = delete;

  /// The wall-clock fields written by the pattern.
  QString format(const CivilTime& fields) const;
  /// The fields of text, or nullopt unless all of it matches the pattern. Fields the pattern
  /// lacks are those of 1970-01-01 00:00.
  std::optional<CivilTime> parse(QStringView text) const;

 private:
  std::unique_ptr<icu::DateFormat> m_format;
};

/// Writes dates and times in a locale, in the 12- or 24-hour clock and in the digits of a
/// numbering system. A plain value: build one per use with of or detached.
class AppDateFormat {
 public:
  AppDateFormat(QString localeTag, bool use24HourFormat, NumberingSystem numberingSystem)
      : m_localeTag(std::move(localeTag)),
        m_use24HourFormat(use24HourFormat),
        m_numberingSystem(numberingSystem) {}

  /// The locale and digits of AppNumberFormat::of and "use_24_hour_format", read now. Throws
  /// BadStateError without a LocalizationScope above widget.
  static AppDateFormat of(const QWidget* widget, const SettingsBox& settings);
  /// The locale and digits of AppNumberFormat::detached and "use_24_hour_format", read now.
  static AppDateFormat detached(const SettingsBox& settings);
  /// number's locale and digits with the given clock.
  static AppDateFormat from(const AppNumberFormat& number, bool use24HourFormat);

  const QString& localeTag() const { return m_localeTag; }
  bool use24HourFormat() const { return m_use24HourFormat; }
  NumberingSystem numberingSystem() const { return m_numberingSystem; }

  // Each writes the time's wall clock in its zone: the instant in the period's offset.

  /// "21:05" or "9:05 PM" (an ASCII space before the day period).
  QString time(const ZonedTime& at) const;
  /// "9:05" in both clocks: the clock's hours and minutes.
  QString timeWithoutDayPeriod(const ZonedTime& at) const;
  /// ":07".
  QString secondsSuffix(const ZonedTime& at) const;
  /// " PM" in the 12-hour clock; empty in the 24-hour clock.
  QString dayPeriodSuffix(const ZonedTime& at) const;
  /// The locale's weekday, month and day: "Tue, Jan 5".
  QString weekdayMonthDay(const ZonedTime& at) const;
  /// The locale's medium date: "Jan 5, 2021".
  QString mediumDate(const ZonedTime& at) const;
  /// The locale's long date: "January 5, 2021".
  QString longDate(const ZonedTime& at) const;

  /// The locale's names of the day's two halves as its 12-hour clock writes them: "AM" and
  /// "PM"; "ص" and "م" in Arabic.
  std::pair<QString, QString> dayPeriodNames() const;

  /// The picker's typed time, "hh:mm a": 09:05 PM.
  static const DateInputFormat& timeInput();
  /// The picker's typed date, "dd/MM/yyyy": 05/01/2021.
  static const DateInputFormat& numericDateInput();

  friend bool operator==(const AppDateFormat&, const AppDateFormat&) = default;

 private:
  QString write(icu::DateFormat& format, const ZonedTime& at) const;
  QString withPattern(QStringView pattern, const ZonedTime& at) const;
  QString withSkeleton(QStringView skeleton, const ZonedTime& at) const;

  QString m_localeTag;
  bool m_use24HourFormat;
  NumberingSystem m_numberingSystem;
};

}  // namespace meridale
