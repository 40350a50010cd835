#include "tests/e2e/journey_steps.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

namespace meridale::e2e {

std::optional<int> minutesOfDay(const QString& clockText) {
  static const QRegularExpression time(R"((\d{1,2}):(\d{2})(?::\d{2})?\s*([AaPp][Mm])?)");
  const QRegularExpressionMatch match = time.match(clockText);
  if (!match.hasMatch()) return std::nullopt;
  int hours = match.captured(1).toInt();
  const QString period = match.captured(3).toUpper();
  if (period == "AM" && hours == 12) hours = 0;
  if (period == "PM" && hours != 12) hours += 12;
  return hours * 60 + match.captured(2).toInt();
}

int minutesApart(int a, int b) {
  const int d = ((a - b) % 1440 + 1440) % 1440;
  return std::min(d, 1440 - d);
}

int nowInZone(const QTimeZone& zone) {
  const QTime time = QDateTime::currentDateTimeUtc().toTimeZone(zone).time();
  return time.hour() * 60 + time.minute();
}

}  // namespace meridale::e2e
