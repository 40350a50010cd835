/*
 * Turns the crawl's clock settings into one offset in seconds, and puts such an offset into words.
 * Both functions take the real time as `now` and read no clock themselves, so a test can fix it.
 */
#include "tests/e2e/crawl_clock.h"

#include <QTimeZone>
#include <stdexcept>

namespace meridale::e2e {

qint64 crawlClockAheadSeconds(const QString& start, const QString& aheadSeconds,
                              const QDateTime& now) {
  if (!start.isEmpty()) {
    const QDateTime at = QDateTime::fromString(start, Qt::ISODate);
    // Without an offset the time would be the machine's local one: the hour would depend on it.
    if (!at.isValid() || at.timeSpec() == Qt::LocalTime)
      throw std::invalid_argument("the crawl's clock start \"" + start.toStdString() +
                                  "\" is no ISO 8601 time with its offset "
                                  "(2026-12-18T06:00:00Z)");
    // From 07:50Z to 10:50+01:00, which is 09:50Z, this gives 7200; a start before `now` gives a
    // negative number.
    return now.secsTo(at);
  }
  if (aheadSeconds.isEmpty()) return 0;
  bool ok = false;
  const qint64 seconds = aheadSeconds.toLongLong(&ok);
  if (!ok)
    throw std::invalid_argument("the crawl's clock ahead \"" + aheadSeconds.toStdString() +
                                "\" is no whole number of seconds");
  return seconds;
}

QString describeCrawlClock(qint64 aheadSeconds, const QDateTime& now, const QString& zone) {
  const QDateTime clock = now.toUTC().addSecs(aheadSeconds);
  // Division drops the seconds towards zero, so an offset under a minute still reads as the real
  // clock. -12600 s is -210 min: the sign is written once, then 210 / 60 = 3 h and 210 % 60 = 30
  // min.
  const qint64 minutes = aheadSeconds / 60;
  QString shift = "real clock";
  if (minutes != 0) {
    shift += QString(" %1%2 h").arg(minutes < 0 ? "-" : "+").arg(std::abs(minutes) / 60);
    if (minutes % 60 != 0) shift += QString(" %1 min").arg(std::abs(minutes) % 60);
  }
  return QString("program clock %1 UTC (%2), %3 in %4")
      .arg(clock.toString("yyyy-MM-dd HH:mm"), shift,
           clock.toTimeZone(QTimeZone(zone.toUtf8())).toString("HH:mm"), zone);
}

}  // namespace meridale::e2e
