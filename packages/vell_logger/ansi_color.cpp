/*
 * Unpacks a colour number once into terminal escape texts and a hex text, which are then handed
 * out by reference.
 */
#include "packages/vell_logger/ansi_color.h"

#include <cstdio>

namespace meridale {

AnsiColor::AnsiColor(std::int64_t value) : m_value(value) {
  const int red = static_cast<int>((value >> 16) & 0xFF);
  const int green = static_cast<int>((value >> 8) & 0xFF);
  const int blue = static_cast<int>(value & 0xFF);
  const std::string components =
      std::to_string(red) + ";" + std::to_string(green) + ";" + std::to_string(blue) + "m";
  // For -1 both escape texts stay empty, so adding them to a line changes nothing.
  if (value != -1) {
    m_foreground = "\x1b[38;2;" + components;
    m_background = "\x1b[48;2;" + components;
  }
  // Room for '#', six digits and the closing zero.
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", red, green, blue);
  m_hex = hex;
}

const AnsiColor& AnsiColor::white() {
  // In 64 bits this is 4294967295, not -1, so white stays distinct from no colour.
  static const AnsiColor color(0xFFFFFFFF);
  return color;
}

const AnsiColor& AnsiColor::none() {
  static const AnsiColor color(-1);
  return color;
}

const std::string& AnsiColor::reset() {
  static const std::string text = "\x1b[0m";
  return text;
}

std::string AnsiColor::toString() const {
  return isNone() ? "AnsiColor.none" : "AnsiColor(" + m_hex + ")";
}

}  // namespace meridale
