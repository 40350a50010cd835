#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace meridale {

/// One member of a preferences file's object: its key and its value's JSON text as written.
struct PreferencesMember {
  std::string key;
  std::string text;
};

/// The members of a preferences file and whether anything in it could not be read.
struct ParsedPreferences {
  /// In file order, each key once.
  std::vector<PreferencesMember> members;
  bool damaged = false;
};

/// Reads the text of a preferences file: one JSON object, no deeper than kMaxJsonDepth. Each
/// member's value is checked, not built: it is kept as its text and decoded when asked for.
/// When the whole text is not such an object, every member that still reads on its own is kept
/// (a bad string or number, a torn tail or a tree too deep loses only its own entry) and the
/// result is marked damaged. Never recurses, whatever the text.
ParsedPreferences parsePreferences(std::string_view text);

}  // namespace meridale
