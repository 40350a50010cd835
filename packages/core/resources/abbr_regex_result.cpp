/*
 * Splits search text into an abbreviation and a signed offset. fromString runs the pattern once
 * and hands the match to fromMatch, which first fills in the parts as typed and then derives the
 * exact and the rounded offset from them. Text that is only an abbreviation leaves both offsets
 * unset.
 */
#include "packages/core/resources/abbr_regex_result.h"

#include <algorithm>
#include <stdexcept>

namespace meridale {

namespace {

constexpr const char* kInvalidMatch = "Invalid match";

// The search pattern with ECMAScript's \s spelled out: PCRE's \s only knows ASCII white space.
constexpr const char16_t* kPattern =
    uR"(^(?<abbr>[A-Za-z]+)(?:[ \/\\])?(?<offset>(?<sign>[+-])?)"
    uR"([\t\n\v\f\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff}]?)"
    uR"((?<hours>\d{0,2})((?:[.-\:])(?<minutes>\d{0,2}))?))";

// Tells a group that took no part in the match from one that matched an empty string, as
// captured() gives empty text for both.
std::optional<QString> group(const QRegularExpressionMatch& match, const QString& name) {
  if (!match.hasCaptured(name)) return std::nullopt;
  return match.captured(name);
}

}  // namespace

const QRegularExpression& AbbrRegexResult::abbrOffsetRegex() {
  static const QRegularExpression regex(QString::fromUtf16(kPattern));
  return regex;
}

std::optional<AbbrRegexResult> AbbrRegexResult::fromString(std::string_view text) {
  const QRegularExpressionMatch match =
      abbrOffsetRegex().match(QString::fromUtf8(text.data(), qsizetype(text.size())));
  if (!match.hasMatch()) return std::nullopt;
  return fromMatch(match);
}

AbbrRegexResult AbbrRegexResult::fromMatch(const QRegularExpressionMatch& match) {
  const std::optional<QString> abbr = group(match, QStringLiteral("abbr"));
  if (!abbr) throw std::invalid_argument(kInvalidMatch);

  AbbrRegexResult result;
  result.abbr = abbr->toStdString();
  if (const auto hours = group(match, QStringLiteral("hours")); hours && !hours->isEmpty())
    result.hours = hours->toInt();
  if (const auto minutes = group(match, QStringLiteral("minutes"))) {
    // Pads on the right, so "5.3" means 5:30, and the empty minutes of "1:" become "00".
    result.minutesText = minutes->leftJustified(2, u'0').toStdString();
    result.minutes = std::stoi(*result.minutesText);
  }
  if (group(match, QStringLiteral("sign")) == QStringLiteral("-")) result.sign = -1;

  if (result.hasOffset()) {
    using std::chrono::hours;
    using std::chrono::minutes;
    // result.hours keeps the typed number; only the offset stops at 24, so 30 gives 1440 minutes.
    const hours h{std::clamp(result.hours.value_or(0), 0, 24)};
    const int m = result.minutes.value_or(0);
    result.exactOffset = result.sign * (h + minutes(m));
    // The sign is applied last, so rounding goes toward zero: -3:50 gives -230 exact and -210
    // rounded.
    result.roundedOffset = result.sign * (h + minutes(m >= 30 ? 30 : 0));
  }
  return result;
}

}  // namespace meridale
