#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace meridale {

/// The entries of a preferences file and whether anything in it could not be read.
struct ParsedPreferences {
  nlohmann::ordered_json entries = nlohmann::ordered_json::object();
  bool damaged = false;
};

/// Reads the text of a preferences file: one JSON object, no deeper than kMaxJsonDepth. When the
/// whole text is not such an object, every member that still reads on its own is kept (a bad
/// string or number, a torn tail or a tree too deep loses only its own entry) and the result
/// is marked damaged. Never recurses, whatever the text.
ParsedPreferences parsePreferences(std::string_view text);

}  // namespace meridale
