/*
 * Compares two zones at one instant and turns the gap between their offsets into a number of hours
 * or into text. The instant matters because a zone's offset can change during the year, so the
 * overload without one reads the system clock once and uses that reading for both zones.
 */
#include "app/utils/time_difference.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/locale_resolution.h"

namespace meridale {

std::chrono::seconds timeDifference(const Zone& first, const Zone& second, std::int64_t nowMs) {
  return second.periodAt(nowMs).offset - first.periodAt(nowMs).offset;
}

std::chrono::seconds timeDifference(const Zone& first, const Zone& second) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return timeDifference(first, second, now.count());
}

// Both casts round toward zero, so the sign carries through: -5400 s gives -1 h and -30 min, hence
// -1.5.
double calculateDurationDifference(std::chrono::seconds difference) {
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(difference);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(difference - hours);
  return double(hours.count()) + double(minutes.count()) / 60.0;
}

QString formatDurationDifference(std::chrono::seconds difference, const SettingsBox& settings) {
  if (difference.count() == 0) {
    if (settings.get(SettingsBox::kShowZeroForNoDiff, false)) return QStringLiteral("0:00");
    return lookupAppLocalizationsFor(LocaleController::persistedLocale(settings))
        ->entityNoTimeDifference();
  }
  return AppNumberFormat::detached(settings).durationClock(difference);
}

}  // namespace meridale
