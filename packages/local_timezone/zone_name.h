#pragma once

#include <string_view>

namespace meridale {

/// Whether the name is shaped like an IANA zone name: it begins with an ASCII letter and each
/// "/"-separated piece is non-empty, not "." or "..", does not begin with "-" and holds only
/// ASCII letters, digits, "_", "+", "." and "-".
bool isPlausibleZoneName(std::string_view name);

}  // namespace meridale
