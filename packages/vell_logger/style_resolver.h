#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "packages/vell_logger/ansi_color.h"
#include "packages/vell_logger/log_level.h"
#include "packages/vell_logger/log_section.h"
#include "packages/vell_logger/log_style.h"

namespace meridale {

/// How one section's lines are decorated.
struct ResolvedSectionStyle {
  std::string borderPrefix;
  std::optional<std::string> emojiPrefix;
  std::optional<std::string> bracketPrefix;
  std::optional<AnsiColor> textColor;
  std::optional<AnsiColor> bgColor;

  /// The line with border, colours, emoji and bracket prefix; unchanged when none applies.
  std::string apply(std::string_view line) const;
};

/// The box's border lines; all none without a box.
struct ResolvedBorderStyle {
  std::optional<std::string> top;
  std::optional<std::string> bottom;
  std::optional<std::string> divider;
};

/// Decides the decoration of sections and borders from the style and the level.
class StyleResolver {
 public:
  /// Background of the message and timestamp sections and of the borders, per level.
  static const std::map<LogLevel, AnsiColor>& defaultLevelColors();
  /// The level's emoji, empty for `trace`.
  static std::string_view emojiOf(LogLevel level);

  ResolvedSectionStyle resolve(const std::optional<std::string>& className, SectionKind kind,
                               LogLevel level, const std::optional<std::string>& method,
                               const LogStyle& style) const;
  ResolvedBorderStyle resolveBorder(const LogStyle& style, LogLevel level) const;
};

}  // namespace meridale
