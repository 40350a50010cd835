#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace meridale {

/// Nesting depth (objects and arrays) that stored and received JSON may reach. Deeper trees are
/// refused while parsing, so no later copy, dump or comparison can recurse past the stack.
inline constexpr int kMaxJsonDepth = 64;

/// Thrown when a JSON text nests deeper than allowed.
class JsonTooDeepError : public std::runtime_error {
 public:
  explicit JsonTooDeepError(int maxDepth);
};

/// Parses `text`, refusing nesting deeper than `maxDepth`. Throws nlohmann's parse_error on a
/// syntax error and JsonTooDeepError on a tree too deep; nothing deep is ever built.
nlohmann::ordered_json parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth);

/// As parseBoundedJson, but answers a discarded value (`is_discarded()`) instead of throwing.
nlohmann::ordered_json parseBoundedJsonOrDiscarded(std::string_view text,
                                                   int maxDepth = kMaxJsonDepth);

/// The nesting depth of a value: 0 for a scalar, 1 for a flat object or array. Walks with its own
/// stack, never recursion, so any tree can be measured.
int jsonDepth(const nlohmann::ordered_json& value);

}  // namespace meridale
