#pragma once

#include <string>
#include <vector>

namespace meridale::test {

/// A zone name as another device, a newer tzdata or a careless writer may send it, and whether
/// the bundled database resolves it.
struct ZoneNameCase {
  const char* label;
  std::string name;
  bool known;
};

/// Unknown, empty, path-like and very long names, then a valid one.
inline std::vector<ZoneNameCase> zoneNameCases() {
  return {{"unknown", "Not/AZone", false},
          {"empty", "", false},
          {"path-like", "../../etc/passwd", false},
          {"very long", std::string(100000, 'Z'), false},
          {"valid", "Asia/Tokyo", true}};
}

}  // namespace meridale::test
