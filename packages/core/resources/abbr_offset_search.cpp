/*
 * Finds UTC offset entries for a typed abbreviation with an optional shift. The text is trimmed
 * and parsed, and the abbreviation is looked up in upper case; a failure at any of these steps
 * gives an empty list. Without a shift the entries found are returned as they are. With one,
 * entries computed from the exact shift come first, followed by table entries that match the
 * rounded shift.
 */
#include "packages/core/resources/abbr_offset_search.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "packages/core/resources/abbr_regex_result.h"
#include "packages/core/resources/abbreviations_table.h"

namespace meridale {

namespace {

// The range of offsets that clocks on Earth run; a shifted offset beyond it names no place.
constexpr std::int64_t kMinOffsetMinutes = -12 * 60;
constexpr std::int64_t kMaxOffsetMinutes = 14 * 60;

std::string upperAscii(std::string text) {
  // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through intact.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string twoDigits(std::int64_t value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// "ABBR" "+"/"-" hours-as-typed [":" minutes-as-typed], e.g. "GMT-3:50".
std::string labelOf(const AbbrRegexResult& typed) {
  std::string label = upperAscii(typed.abbr) + (typed.sign == -1 ? "-" : "+");
  label += typed.hours ? std::to_string(*typed.hours) : "00";
  if (typed.minutesText) label += ":" + *typed.minutesText;
  return label;
}

// "+05", "-10:30", "+00" (ASCII sign).
std::string offsetText(std::int64_t totalMinutes) {
  // Splitting the magnitude keeps the sign out of both parts: -630 gives 630, then 10 and 30,
  // hence "-10:30".
  const std::int64_t magnitude = std::llabs(totalMinutes);
  std::string text = (totalMinutes < 0 ? "-" : "+") + twoDigits(magnitude / 60);
  if (magnitude % 60 != 0) text += ":" + twoDigits(magnitude % 60);
  return text;
}

std::vector<AbbrUTCOffset> derivedEntries(const std::vector<AbbrUTCOffset>& entries,
                                          const AbbrRegexResult& typed) {
  const std::string label = labelOf(typed);
  // Requires a typed shift, which the caller ensures by checking hasOffset() first.
  const std::int64_t exact = typed.exactOffset->count();
  std::vector<AbbrUTCOffset> derived;
  for (const AbbrUTCOffset& entry : entries) {
    // Text and offset come from the same value, so the label shows what the clock runs.
    const std::int64_t total = entry.offsetMinutes + exact;
    // Both limits are themselves allowed. An entry at -300 with a shift of -230 gives -530, shown
    // as "UTC-08:50"; one at 840 shifted by 60 gives 900 and is dropped.
    if (total < kMinOffsetMinutes || total > kMaxOffsetMinutes) continue;
    const std::string text = offsetText(total);
    derived.push_back(AbbrUTCOffset{label, "From UTC" + text, "UTC" + text, total});
  }
  return derived;
}

void appendRelatedEntries(const std::vector<AbbrUTCOffset>& entries, const AbbrRegexResult& typed,
                          std::vector<AbbrUTCOffset>& out) {
  const std::int64_t rounded = typed.roundedOffset->count();
  // Results follow the order of the table's keys. No range check is needed, since only offsets
  // present in the table can match.
  for (const AbbreviationsTable::Key& key : abbrUtcOffsets().keys()) {
    for (const AbbrUTCOffset& candidate : key.entries) {
      for (const AbbrUTCOffset& entry : entries) {
        if (candidate.offsetMinutes == entry.offsetMinutes + rounded) out.push_back(candidate);
      }
    }
  }
}

}  // namespace

std::vector<AbbrUTCOffset> findRelatedAbbrUTCOffsets(std::string_view text) {
  const QString trimmed = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
  if (trimmed.isEmpty()) return {};
  const std::optional<AbbrRegexResult> typed = AbbrRegexResult::fromString(trimmed.toStdString());
  if (!typed) return {};
  const std::vector<AbbrUTCOffset>* entries = abbrUtcOffsets().find(upperAscii(typed->abbr));
  if (entries == nullptr || entries->empty()) return {};
  if (!typed->hasOffset()) return *entries;

  std::vector<AbbrUTCOffset> result = derivedEntries(*entries, *typed);
  appendRelatedEntries(*entries, *typed, result);
  return result;
}

}  // namespace meridale
