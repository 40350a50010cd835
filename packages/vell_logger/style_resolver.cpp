/*
 * Decides how log output is decorated and applies that decoration to single lines. `resolve` turns
 * style, level and section kind into a set of prefixes and colours, which `apply` later puts
 * around a line; `resolveBorder` builds finished border lines from the same level colours. Absent
 * parts stay empty or none, so plain styles add nothing.
 */
#include "packages/vell_logger/style_resolver.h"

namespace meridale {

namespace {

const AnsiColor& errorBackground() {
  // Error sections use this colour whatever the entry's level, so a warning that carries an error
  // still shows it on the error background.
  static const AnsiColor color(0xFF320000);
  return color;
}

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

// Needs an entry for every level, since the lookups use `at`, which throws for a missing key.
const std::map<LogLevel, AnsiColor>& StyleResolver::defaultLevelColors() {
  static const std::map<LogLevel, AnsiColor> colors = {
      {LogLevel::trace, AnsiColor(0xFF1E1E1E)}, {LogLevel::debug, AnsiColor(0xFF32002D)},
      {LogLevel::info, AnsiColor(0xFF00173B)},  {LogLevel::warning, AnsiColor(0xFF3D2800)},
      {LogLevel::error, AnsiColor(0xFF320000)}, {LogLevel::fatal, AnsiColor(0xFF32002D)},
  };
  return colors;
}

std::string_view StyleResolver::emojiOf(LogLevel level) {
  switch (level) {
    case LogLevel::trace:
      return "";
    case LogLevel::debug:
      return "\U0001F41B";
    case LogLevel::info:
      return "\U0001F4A1";
    case LogLevel::warning:
      return "\u26A0\uFE0F";
    case LogLevel::error:
      return "\u26D4";
    case LogLevel::fatal:
      return "\U0001F47E";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

ResolvedSectionStyle StyleResolver::resolve(const std::optional<std::string>& className,
                                            SectionKind kind, LogLevel level,
                                            const std::optional<std::string>& method,
                                            const LogStyle& style) const {
  ResolvedSectionStyle resolved;
  if (style.box) resolved.borderPrefix = "\u2502 ";
  if (kind == SectionKind::message) {
    // Trace is left out here because its empty emoji would still leave the blank behind.
    if (style.emoji && level != LogLevel::trace)
      resolved.emojiPrefix = std::string(emojiOf(level)) + " ";
    // Class "AppManager" and method "start" give "[AppManager.start] "; with just one of them the
    // brackets hold that one alone.
    if (className && method)
      resolved.bracketPrefix = "[" + *className + "." + *method + "] ";
    else if (className || method)
      resolved.bracketPrefix = "[" + (className ? *className : *method) + "] ";
  }
  if (style.ansiColors) {
    switch (kind) {
      case SectionKind::message:
      case SectionKind::timestamp:
        resolved.textColor = AnsiColor::white();
        resolved.bgColor = defaultLevelColors().at(level);
        break;
      case SectionKind::error:
        resolved.textColor = AnsiColor::white();
        resolved.bgColor = errorBackground();
        break;
      default:
        break;
    }
  }
  return resolved;
}

ResolvedBorderStyle StyleResolver::resolveBorder(const LogStyle& style, LogLevel level) const {
  if (!style.box) return {};
  // The corner or tee takes one column: a length of 40 gives one corner and 39 dashes.
  const int n = style.lineLength - 1;
  ResolvedBorderStyle border{"\u250C" + repeat("\u2500", n), "\u2514" + repeat("\u2500", n),
                             "\u251C" + repeat("\u2504", n)};
  if (style.ansiColors) {
    const std::string open =
        defaultLevelColors().at(level).background() + AnsiColor::white().foreground();
    // The loop variable points to an optional, hence the double dereference; all three were filled
    // above.
    for (auto* line : {&border.top, &border.bottom, &border.divider})
      *line = open + **line + AnsiColor::reset();
  }
  return border;
}

std::string ResolvedSectionStyle::apply(std::string_view line) const {
  // A colour that is set but "none" does not count, so no stray reset is written for it.
  const bool coloured = (textColor && !textColor->isNone()) || (bgColor && !bgColor->isNone());
  if (borderPrefix.empty() && !emojiPrefix && !bracketPrefix && !coloured) return std::string(line);
  // The border goes before the colour codes and so keeps the terminal's own colours.
  std::string out = borderPrefix;
  if (coloured) {
    if (bgColor) out += bgColor->background();
    if (textColor) out += textColor->foreground();
  }
  if (emojiPrefix) out += *emojiPrefix;
  if (bracketPrefix) out += *bracketPrefix;
  out += line;
  if (coloured) out += AnsiColor::reset();
  return out;
}

}  // namespace meridale
