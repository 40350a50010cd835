// Feeds random documents and writes to the server's write path: the limit checks, the merge
// and field updates, and the access rules. Whatever passes the checks must be a document every
// reader can take: within the limits, and read back whole from its stored text.
//
// The input is a JSON array [existing, write] after one byte that picks the kind of write:
// set, merge, or update (the write then is a list of [path, op, value]).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "packages/tamsel/bounded_json.h"
#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "platform/cloud_rules/document_limits.h"

namespace {

using meridale::DocumentLimits;
using meridale::FieldUpdate;
using nlohmann::ordered_json;

// Far past the document limit, so deep input reaches the checks.
constexpr int kInputDepth = 5000;

// Moves the values out, so no deep value is ever copied here.
std::vector<FieldUpdate> updatesFrom(ordered_json& list) {
  std::vector<FieldUpdate> updates;
  if (!list.is_array()) return updates;
  for (auto& entry : list) {
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_array() ||
        !entry[1].is_number_integer())
      continue;
    FieldUpdate update;
    for (const auto& segment : entry[0])
      if (segment.is_string()) update.path.push_back(segment.get<std::string>());
    if (update.path.empty()) continue;
    update.op = static_cast<FieldUpdate::Op>((entry[1].get<std::int64_t>() % 4 + 4) % 4);
    update.value = std::move(entry[2]);
    const bool arrayOp =
        update.op == FieldUpdate::Op::arrayUnion || update.op == FieldUpdate::Op::arrayRemove;
    if (arrayOp && !update.value.is_array()) continue;
    updates.push_back(std::move(update));
  }
  return updates;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int kind = data[0] % 3;
  auto input = meridale::parseBoundedJsonOrDiscarded(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), kInputDepth);
  if (!input.is_array() || input.size() != 2) return 0;
  // The server only ever holds documents that passed the checks.
  if (!input[0].is_object() || DocumentLimits::checkDocument(input[0])) return 0;
  const ordered_json existing = input[0];

  ordered_json result = existing;
  if (kind < 2) {
    const ordered_json& payload = input[1];
    if (!payload.is_object() || DocumentLimits::checkWrite(&payload, {})) return 0;
    if (kind == 0)
      result = payload;
    else
      meridale::mergeDocumentData(result, payload);
  } else {
    const auto updates = updatesFrom(input[1]);
    if (DocumentLimits::checkWrite(nullptr, updates)) return 0;
    for (const auto& update : updates) meridale::applyFieldUpdate(result, update);
  }
  if (DocumentLimits::checkDocument(result)) return 0;

  if (meridale::jsonDepth(result) > DocumentLimits::kMaxDepth) std::abort();
  const std::string stored = result.dump();
  if (stored.size() > DocumentLimits::kMaxEncodedBytes) std::abort();
  const auto readBack = meridale::parseBoundedJson(stored);
  if (!meridale::sameDocumentData(readBack, result)) std::abort();

  // A user the entity is shared with never takes it over.
  const std::string uid = "u2";
  if (meridale::DocumentAccessRules::canWrite(uid, "entities", "e1", existing, result) &&
      existing.value("owner", ordered_json()) != "u2" &&
      result.value("owner", ordered_json()) != existing.value("owner", ordered_json()))
    std::abort();
  meridale::DocumentAccessRules::canRead(uid, "entities", "e1", result);
  meridale::DocumentAccessRules::canWrite(uid, "reminders", "r1", existing, result);
  return 0;
}
