#pragma once

#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace meridale {

/// What abbreviation search text says: an abbreviation, optionally followed by an offset to add
/// to it ("EST", "IST+1:30", "UTC+5").
struct AbbrRegexResult {
  std::string abbr;                        // as typed, letters only
  std::optional<int> hours;                // 0..99 as typed
  std::optional<int> minutes;              // from minutesText
  std::optional<std::string> minutesText;  // two characters, padded on the right with "0"
  int sign = 1;                            // -1 when "-" was typed, else +1
  std::optional<std::chrono::minutes> exactOffset;
  std::optional<std::chrono::minutes> roundedOffset;  // minutes floored to the half hour

  /// Whether hours or minutes were typed.
  bool hasOffset() const { return hours.has_value() || minutes.has_value(); }

  /// The pattern that reads search text, anchored at the start only.
  static const QRegularExpression& abbrOffsetRegex();

  /// The first match of abbrOffsetRegex in the text, read by fromMatch; none when the text does
  /// not match.
  static std::optional<AbbrRegexResult> fromString(std::string_view text);

  /// Reads a match of abbrOffsetRegex. Throws std::invalid_argument("Invalid match") for a match
  /// without the group "abbr".
  static AbbrRegexResult fromMatch(const QRegularExpressionMatch& match);

  friend bool operator==(const AbbrRegexResult&, const AbbrRegexResult&) = default;
};

}  // namespace meridale
