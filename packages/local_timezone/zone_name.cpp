/*
 * Decides by characters alone whether a name could be an IANA zone name, without asking whether
 * such a zone exists.
 */
#include "packages/local_timezone/zone_name.h"

namespace meridale {
namespace {

// Compares ranges directly, so the result does not depend on the locale and bytes outside ASCII
// are refused.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isComponentChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '.' || c == '-';
}

bool isPlausibleComponent(std::string_view piece) {
  if (piece.empty() || piece == "." || piece == ".." || piece.front() == '-') return false;
  for (const char c : piece) {
    if (!isComponentChar(c)) return false;
  }
  return true;
}

}  // namespace

bool isPlausibleZoneName(std::string_view name) {
  if (name.empty() || !isAsciiLetter(name.front())) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view piece = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!isPlausibleComponent(piece)) return false;
    if (slash == std::string_view::npos) return true;
    // After a trailing slash the next piece is empty, so "Europe/" is refused on the next pass.
    start = slash + 1;
  }
}

}  // namespace meridale
