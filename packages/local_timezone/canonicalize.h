#pragma once

#include <string>
#include <string_view>

namespace meridale {

/// The canonical zone that a legacy or link name stands for (exact, case-sensitive match), or
/// the name unchanged when it is no such name.
std::string canonicalizeTimezoneId(std::string_view zoneName);

}  // namespace meridale
