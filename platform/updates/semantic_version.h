#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meridale {

/// A version "major.minor.patch" with an optional pre-release ("-alpha.1") and build part
/// ("+5"), ordered by semantic-version precedence: numbers compare numerically, a pre-release
/// sorts below its release, and the build part is ignored.
class SemanticVersion {
 public:
  /// Reads `text`; throws std::invalid_argument naming the text when it is no version.
  static SemanticVersion parse(std::string_view text);

  std::uint64_t major() const { return m_major; }
  std::uint64_t minor() const { return m_minor; }
  std::uint64_t patch() const { return m_patch; }
  const std::vector<std::string>& preRelease() const { return m_preRelease; }

  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  std::uint64_t m_major = 0, m_minor = 0, m_patch = 0;
  std::vector<std::string> m_preRelease;
};

}  // namespace meridale
