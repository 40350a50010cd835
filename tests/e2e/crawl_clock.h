#pragma once

#include <QDateTime>
#include <QString>

namespace meridale::e2e {

/// How far ahead of the real clock (s, negative for behind) the crawl runs every program it
/// starts: to `start`, an ISO 8601 time with its offset ("2026-12-18T06:00:00Z"), when given,
/// else `aheadSeconds`; 0, the real clock, when both are empty. Throws std::invalid_argument,
/// saying which value and why, for a value that is neither.
qint64 crawlClockAheadSeconds(const QString& start, const QString& aheadSeconds,
                              const QDateTime& now);

/// The programs' clock for a summary: "program clock 2026-12-18 06:00 UTC (real clock +3 h),
/// 01:00 in America/New_York".
QString describeCrawlClock(qint64 aheadSeconds, const QDateTime& now, const QString& zone);

}  // namespace meridale::e2e
