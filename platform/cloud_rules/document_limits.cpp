/*
 * Measures a JSON tree against fixed bounds on nesting, encoded size and name length, without
 * encoding the whole tree as text. Both public checks go through the same walk, which adds up the
 * bytes each value would take as compact JSON and returns the first excess as an error. What a
 * write brings is measured before it is merged, and a whole document separately, since parts that
 * each fit can be too large together.
 */
#include "platform/cloud_rules/document_limits.h"

#include <charconv>
#include <utility>
#include <vector>

namespace meridale {

using nlohmann::ordered_json;

namespace {

DocumentStoreError invalid(const std::string& message) {
  return {DocumentStoreError::kInvalidArgument, message};
}

// Counts two quotes, two bytes for a short escape, six for another control character and one for
// every other byte, those of UTF-8 sequences included. For a"b that is 2 + 1 + 2 + 1 = 6.
std::size_t encodedStringSize(const std::string& text) {
  std::size_t size = 2;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      size += 2;
    else if (byte < 0x20)
      size += 6;
    else
      size += 1;
  }
  return size;
}

std::size_t encodedScalarSize(const ordered_json& value) {
  char digits[32];
  switch (value.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
      return 4;
    case ordered_json::value_t::boolean:
      return value.get<bool>() ? 4 : 5;
    case ordered_json::value_t::string:
      return encodedStringSize(value.get_ref<const std::string&>());
    case ordered_json::value_t::number_integer:
      return std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr - digits;
    case ordered_json::value_t::number_unsigned:
      return std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr - digits;
    case ordered_json::value_t::number_float:
      // Rare in documents; nlohmann's own form, whose notation to_chars does not share.
      return value.dump().size();
    case ordered_json::value_t::binary:
      // An estimate: up to three digits and a comma per byte, plus room for the wrapping object.
      return value.get_binary().size() * 4 + 32;
    default:
      return 0;
  }
}

// The first limit `root` exceeds when it sits inside `rootDepth` maps or lists.
std::optional<DocumentStoreError> walk(const ordered_json& root, int rootDepth) {
  // Pointers into `root`, each with the number of maps and lists around it; deep nesting costs
  // heap here, not call stack.
  std::vector<std::pair<const ordered_json*, int>> stack{{&root, rootDepth}};
  std::size_t size = 0;
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) {
      size += encodedScalarSize(*node);
    } else {
      // A map or list is itself one level, so with a limit of 20 one at depth 19 fits and one at
      // depth 20 does not. A scalar adds no level.
      if (depth + 1 > DocumentLimits::kMaxDepth)
        return invalid("The document nests maps and lists deeper than " +
                       std::to_string(DocumentLimits::kMaxDepth) + " levels.");
      // Brackets and the commas between the members.
      size += 2 + (node->empty() ? 0 : node->size() - 1);
      if (node->is_object()) {
        for (const auto& [key, value] : node->items()) {
          if (key.size() > DocumentLimits::kMaxFieldPathBytes)
            return invalid("A field name is longer than " +
                           std::to_string(DocumentLimits::kMaxFieldPathBytes) + " bytes.");
          // The extra byte is the colon.
          size += encodedStringSize(key) + 1;
          stack.emplace_back(&value, depth + 1);
        }
      } else {
        for (const auto& value : *node) stack.emplace_back(&value, depth + 1);
      }
    }
    if (size > DocumentLimits::kMaxEncodedBytes)
      return invalid("The document is larger than " +
                     std::to_string(DocumentLimits::kMaxEncodedBytes) + " bytes.");
  }
  return std::nullopt;
}

std::optional<DocumentStoreError> checkFieldPath(const std::vector<std::string>& path) {
  std::size_t bytes = 0;
  // Each segment counts a separator, one more than a joined path has, hence the + 1 in the bound:
  // a single name of 1500 bytes gives 1501 and passes.
  for (const auto& segment : path) bytes += segment.size() + 1;
  if (path.size() > DocumentLimits::kMaxFieldPathSegments ||
      bytes > DocumentLimits::kMaxFieldPathBytes + 1)
    return invalid("A field path is longer than " +
                   std::to_string(DocumentLimits::kMaxFieldPathSegments) + " fields or " +
                   std::to_string(DocumentLimits::kMaxFieldPathBytes) + " bytes.");
  return std::nullopt;
}

}  // namespace

std::optional<DocumentStoreError> DocumentLimits::checkDocument(const ordered_json& document) {
  return walk(document, 0);
}

std::optional<DocumentStoreError> DocumentLimits::checkWrite(
    const ordered_json* data, const std::vector<FieldUpdate>& updates) {
  if (data)
    if (auto error = walk(*data, 0)) return error;
  for (const auto& update : updates) {
    if (auto error = checkFieldPath(update.path)) return error;
    // The value (an array update's list) becomes the field, inside the maps its path names.
    if (auto error = walk(update.value, static_cast<int>(update.path.size()))) return error;
  }
  return std::nullopt;
}

}  // namespace meridale
