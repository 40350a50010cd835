#pragma once

#include <QString>
#include <QStringView>
#include <chrono>
#include <cstdint>

#include "app/l10n/app_locale.h"
#include "app/l10n/numbering_system.h"

class QWidget;

namespace meridale {

class SettingsBox;

/// Writes numbers in a locale's standard formats and in the digits of a numbering system. A
/// plain value: build one per use with of, forLocale or detached.
class AppNumberFormat {
 public:
  AppNumberFormat(QString localeTag, NumberingSystem numberingSystem)
      : m_localeTag(std::move(localeTag)), m_numberingSystem(numberingSystem) {}

  /// forLocale of the locale of the LocalizationScope above widget. Throws BadStateError
  /// without a scope.
  static AppNumberFormat of(const QWidget* widget, const SettingsBox* settings);

  /// The format of locale, in its native digits unless "use_native_digits" of settings is
  /// false. Pass no settings while the "settings" box is not open: native digits are allowed.
  static AppNumberFormat forLocale(const AppLocale& locale, const SettingsBox* settings);

  /// For code outside the view tree: the format of the stored language choice and the
  /// native-digits setting, rebuilt only when either differs from the last call's.
  static AppNumberFormat detached(const SettingsBox& settings);

  /// Whether the locale's language has digits of its own, whatever the setting.
  static bool hasNativeDigitsFor(const AppLocale& locale);

  /// "de", "en-US", "zh-Hant": the locale as a language tag with hyphens.
  static QString languageTagOf(const AppLocale& locale);

  const QString& localeTag() const { return m_localeTag; }
  NumberingSystem numberingSystem() const { return m_numberingSystem; }

  /// text with its ASCII digits in this format's digits.
  QString digits(QStringView text) const { return mapDigits(text, m_numberingSystem); }

  /// A plain decimal text (ASCII digits, a point, no grouping: "-9.1393") in this format's
  /// digits and decimal separator: -٩٫١٣٩٣ (ar).
  QString plainDecimal(QStringView text) const { return localizeNumber(text.toString()); }

  /// The locale's decimal format with grouping: 1,234 (en), १,२३४ (hi), ١٬٢٣٤ (ar).
  QString integer(std::int64_t value) const;
  /// The locale's percent format of a fraction: 0.5 is 50%.
  QString percent(double fraction) const;
  /// percent of value / 100, for a 0 to 100 value.
  QString percentOfHundred(std::int64_t value) const { return percent(double(value) / 100.0); }
  /// The absolute value with at least two digits: 5 and -5 are 05.
  QString paddedInteger(std::int64_t value) const;
  /// A signed hours-and-minutes clock, truncated toward zero: +0:00, -1:30, +10:00.
  QString durationClock(std::chrono::microseconds duration) const;

  friend bool operator==(const AppNumberFormat&, const AppNumberFormat&) = default;

 private:
  // The digit mapping plus the system's separators and percent sign.
  QString localizeNumber(const QString& formatted) const;

  QString m_localeTag;
  NumberingSystem m_numberingSystem;
};

}  // namespace meridale
