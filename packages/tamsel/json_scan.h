#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace meridale::json_scan {

/// Whether `text` is one JSON value, whitespace around it allowed, that nlohmann's parser
/// reads (the same grammar, UTF-8 and surrogate rules, finite numbers) and that nests no
/// deeper than `maxDepth` objects and arrays. Builds nothing and never recurses.
bool isValue(std::string_view text, int maxDepth);

/// The value of a text that isValue accepted, as nlohmann's parser would build it (the same
/// number types, the first place and the last value of a key written twice), built directly
/// from the text: the checked text needs none of the parser's error handling.
nlohmann::ordered_json build(std::string_view checked);

/// The index just past the value that starts at `from`: a string, a balanced object or array,
/// or a bare scalar (up to the next comma, bracket or whitespace). Checks nothing.
std::size_t skipValue(std::string_view text, std::size_t from);

/// The UTF-8 text of a JSON string literal, quotes included, that isValue accepted.
std::string unescape(std::string_view literal);

/// The members of a checked JSON object text, key unescaped and value text as written, in
/// order (a key written twice appears twice); empty when the text is no object.
std::vector<std::pair<std::string, std::string_view>> members(std::string_view object);

}  // namespace meridale::json_scan
