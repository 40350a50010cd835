/*
 * Rewrites ASCII digits in the script of the stored language, for code that has only the settings
 * at hand. The stored locale is resolved to an app locale, whose language selects a zero
 * character, and the other digits follow by offset.
 */
#include "app/utils/detached_digits.h"

#include <array>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/locale_resolution.h"

namespace meridale {

namespace {

char32_t nativeZeroFor(const QString& language) {
  static const std::array<std::pair<const char*, char32_t>, 14> kZeros{{
      {"ar", 0x0660},
      {"ur", 0x06F0},
      {"bn", 0x09E6},
      {"hi", 0x0966},
      {"mr", 0x0966},
      {"gu", 0x0AE6},
      {"pa", 0x0A66},
      {"kn", 0x0CE6},
      {"ml", 0x0D66},
      {"or", 0x0B66},
      {"ta", 0x0BE6},
      {"te", 0x0C66},
      {"th", 0x0E50},
      {"en", U'0'},
  }};
  // A language not listed gets the ASCII zero, which makes detachedDigits() return its text
  // unchanged.
  for (const auto& [code, zero] : kZeros) {
    if (language == QLatin1String(code)) return zero;
  }
  return U'0';
}

}  // namespace

QString detachedDigits(const QString& text, const SettingsBox& settings) {
  if (!settings.get(SettingsBox::kUseNativeDigits, true)) return text;
  const char32_t zero =
      nativeZeroFor(resolveAppLocale(LocaleController::persistedLocale(settings)).language());
  if (zero == U'0') return text;
  QString out;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9') {
      // Works because Unicode places a script's ten digits in a row: for "hi", '7' becomes 0x0966
      // + 7 = 0x096D.
      const char32_t digit = zero + char32_t(c.unicode() - u'0');
      out += QString::fromUcs4(&digit, 1);
    } else {
      out += c;
    }
  }
  return out;
}

QString noDifferenceText(const SettingsBox& settings) {
  return lookupAppLocalizationsFor(LocaleController::persistedLocale(settings))
      ->entityNoTimeDifference();
}

}  // namespace meridale
