#include "packages/tamsel/bounded_json.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "packages/tamsel/json_scan.h"

namespace meridale {

using Json = nlohmann::ordered_json;

JsonTooDeepError::JsonTooDeepError(int maxDepth)
    : std::runtime_error("JSON nested deeper than " + std::to_string(maxDepth) + " levels") {}

namespace {

// nlohmann's parser keeps its own state stack, so the only recursion risk is in what is built;
// the callback stops the parse before a container past the limit exists. A text the checker
// accepts is built straight from its characters, several times faster; the parser is left the
// texts that fail, for its error.
Json parse(std::string_view text, int maxDepth, bool allowExceptions) {
  if (json_scan::isValue(text, maxDepth)) return json_scan::build(text);
  bool tooDeep = false;
  const Json::parser_callback_t limit = [&](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= maxDepth) {
      tooDeep = true;
      if (allowExceptions) throw JsonTooDeepError(maxDepth);
    }
    return !tooDeep;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), limit, allowExceptions);
    if (tooDeep) return Json(Json::value_t::discarded);
    return value;
  } catch (const Json::parse_error&) {
    if (allowExceptions) throw;
    return Json(Json::value_t::discarded);
  }
}

}  // namespace

Json parseBoundedJson(std::string_view text, int maxDepth) { return parse(text, maxDepth, true); }

Json parseBoundedJsonOrDiscarded(std::string_view text, int maxDepth) {
  return parse(text, maxDepth, false);
}

int jsonDepth(const Json& value) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace meridale
