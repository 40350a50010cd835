#pragma once

#include <cstdint>
#include <string>

namespace meridale {

/// A colour as 0xAARRGGBB (only red, green and blue are used); -1 means no colour.
/// Its escape texts are computed once, when the colour is made.
class AnsiColor {
 public:
  explicit AnsiColor(std::int64_t value);

  static const AnsiColor& white();
  static const AnsiColor& none();
  /// The escape character followed by "[0m".
  static const std::string& reset();

  std::int64_t value() const { return m_value; }
  bool isNone() const { return m_value == -1; }
  /// ESC "[38;2;R;G;Bm", empty for no colour.
  const std::string& foreground() const { return m_foreground; }
  /// ESC "[48;2;R;G;Bm", empty for no colour.
  const std::string& background() const { return m_background; }
  /// "#RRGGBB" in upper-case hexadecimal.
  const std::string& hex() const { return m_hex; }
  /// "AnsiColor.none" or "AnsiColor(#RRGGBB)".
  std::string toString() const;

  bool operator==(const AnsiColor& other) const { return m_value == other.m_value; }

 private:
  std::int64_t m_value;
  std::string m_foreground;
  std::string m_background;
  std::string m_hex;
};

}  // namespace meridale
