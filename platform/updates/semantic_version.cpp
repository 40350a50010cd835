/*
 * Parses version strings and orders them by precedence. parse() cuts the text from the back, first
 * the build part and then the pre-release, until three numbers remain. The comparison relies on
 * what parse() guarantees: pre-release identifiers are not empty, and numeric ones have no leading
 * zeros.
 */
#include "platform/updates/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <tuple>

namespace meridale {

namespace {

bool isNumeric(std::string_view part) {
  return !part.empty() &&
         std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Keeps empty parts, so "1..0" yields "1", "" and "0", and an empty text yields one empty part.
// The callers' checks then refuse these. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A number without leading zeros that fits 64 bits.
bool readNumber(std::string_view part, std::uint64_t& value) {
  // from_chars reports a value beyond 64 bits as an error, so it is refused and does not wrap
  // around.
  if (!isNumeric(part) || (part.size() > 1 && part.front() == '0')) return false;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  return error == std::errc() && end == part.data() + part.size();
}

}  // namespace

SemanticVersion SemanticVersion::parse(std::string_view text) {
  const auto invalid = [&] {
    return std::invalid_argument("Not a semantic version: \"" + std::string(text) + "\"");
  };
  std::string_view rest = text;
  // The build part must go first because it may hold dashes: in "1.0.0+a-b" the dash starts no
  // pre-release.
  if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(rest.substr(plus + 1), '.'))
      if (!isIdentifier(part)) throw invalid();
    rest = rest.substr(0, plus);
  }
  SemanticVersion version;
  // The first dash starts the pre-release; later ones belong to identifiers, so "1.0.0-a-b" has
  // the single identifier "a-b".
  if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(rest.substr(dash + 1), '.')) {
      if (!isIdentifier(part) || (isNumeric(part) && part.size() > 1 && part.front() == '0'))
        throw invalid();
      // Stored as its own string, since `part` only views the caller's text. Numeric identifiers
      // stay text too, so their length is not bound to 64 bits.
      version.m_preRelease.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3 || !readNumber(core[0], version.m_major) ||
      !readNumber(core[1], version.m_minor) || !readNumber(core[2], version.m_patch))
    throw invalid();
  return version;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto order =
          std::tie(a.m_major, a.m_minor, a.m_patch) <=> std::tie(b.m_major, b.m_minor, b.m_patch);
      order != 0)
    return order;
  // A release ranks above every pre-release of it.
  if (a.m_preRelease.empty() || b.m_preRelease.empty())
    return b.m_preRelease.size() == a.m_preRelease.size() ? std::strong_ordering::equal
           : a.m_preRelease.empty()                       ? std::strong_ordering::greater
                                                          : std::strong_ordering::less;
  // The first differing identifier decides. For "beta.2" against "beta.11" the first pair ties,
  // then "2" is shorter than "11" and ranks lower.
  const size_t shared = std::min(a.m_preRelease.size(), b.m_preRelease.size());
  for (size_t i = 0; i < shared; ++i) {
    const std::string& x = a.m_preRelease[i];
    const std::string& y = b.m_preRelease[i];
    const bool xNumber = isNumeric(x), yNumber = isNumeric(y);
    if (xNumber && yNumber) {
      // Equal-length digit strings without leading zeros order as their numbers.
      if (auto order = x.size() <=> y.size(); order != 0) return order;
      if (auto order = x <=> y; order != 0) return order;
    } else if (xNumber != yNumber) {
      // Numeric identifiers rank below alphanumeric ones.
      return xNumber ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto order = x <=> y; order != 0) {
      return order;
    }
  }
  // With all shared identifiers equal the longer list ranks higher, so "alpha" is below "alpha.1".
  return a.m_preRelease.size() <=> b.m_preRelease.size();
}

}  // namespace meridale
