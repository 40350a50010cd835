#include "app/utils/time_difference.h"

#include "app/utils/detached_digits.h"

namespace meridale {

std::chrono::seconds timeDifference(const Zone& first, const Zone& second, std::int64_t nowMs) {
  return second.periodAt(nowMs).offset - first.periodAt(nowMs).offset;
}

std::chrono::seconds timeDifference(const Zone& first, const Zone& second) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return timeDifference(first, second, now.count());
}

double calculateDurationDifference(std::chrono::seconds difference) {
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(difference);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(difference - hours);
  return double(hours.count()) + double(minutes.count()) / 60.0;
}

QString durationClock(std::chrono::seconds difference,
                      const std::function<QString(const QString&)>& digits) {
  const bool negative = difference.count() < 0;
  const auto magnitude = std::chrono::minutes(std::abs(difference.count()) / 60);
  const auto hours = magnitude.count() / 60;
  const auto minutes = magnitude.count() % 60;
  return QString(negative ? u'-' : u'+') + digits(QString::number(hours)) + u':' +
         digits(QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')));
}

QString formatDurationDifference(std::chrono::seconds difference, const SettingsBox& settings) {
  if (difference.count() == 0) {
    if (settings.get(SettingsBox::kShowZeroForNoDiff, false)) return QStringLiteral("0:00");
    return noDifferenceText(settings);
  }
  return durationClock(difference,
                       [&](const QString& text) { return detachedDigits(text, settings); });
}

}  // namespace meridale
