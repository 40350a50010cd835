#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace meridale {

/// Approximate matching of one short pattern against many texts (Bitap with errors). A match
/// at position p with e errors scores e / patternLength + |p - location| / distance, from 0
/// (exact, at the location) up to the threshold; anything worse is no match.
class BitapMatcher {
 public:
  /// Longest pattern the bit masks hold, in UTF-16 code units.
  static constexpr int kMaxPatternLength = 32;

  struct Settings {
    double threshold = 0.3;
    int location = 0;
    int distance = 100;
  };

  /// Compares code units as given: fold both sides beforehand. Throws std::invalid_argument
  /// for an empty pattern or one longer than kMaxPatternLength.
  explicit BitapMatcher(QString pattern, Settings settings);
  explicit BitapMatcher(QString pattern) : BitapMatcher(std::move(pattern), Settings{}) {}

  /// The best score of the pattern anywhere in `text`, or none above the threshold.
  std::optional<double> score(QStringView text) const;

  const QString& pattern() const { return m_pattern; }

 private:
  double scoreAt(int errors, int position) const;
  std::uint32_t maskOf(char16_t unit) const;

  QString m_pattern;
  Settings m_settings;
  // Bit (length - 1 - i) is set where pattern unit i is this unit.
  std::array<std::uint32_t, 128> m_asciiMasks{};
  std::vector<std::pair<char16_t, std::uint32_t>> m_otherMasks;
};

}  // namespace meridale
