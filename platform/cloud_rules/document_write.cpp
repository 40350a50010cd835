/*
 * Turns a client's write into JSON and back, previews it on a local copy, and decides for the
 * server what it leaves behind. Reading validates the shape, so a parsed write has a valid path, a
 * map where its kind needs one, and field updates only for an update. Previewing applies the write
 * without checking limits or access. Judging works on a copy of the stored document: it checks the
 * limits, computes the result, asks the access rules and only then considers whether the
 * document's presence suits the write.
 */
#include "platform/cloud_rules/document_write.h"

#include <string_view>

#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "platform/cloud_rules/document_limits.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// Indexed by the enum value when writing and searched for the index when reading, so both tables
// must follow their enum's order.
constexpr const char* kWriteKindNames[] = {"set", "merge", "update", "remove", "create"};
constexpr const char* kUpdateOpNames[] = {"set", "arrayUnion", "arrayRemove", "remove"};

bool validPathSegment(const std::string& segment) {
  // The explicit length 2 keeps the NUL in the set; a plain literal would end before it and let a
  // NUL through.
  return !segment.empty() &&
         segment.find_first_of(std::string_view("/\0", 2)) == std::string::npos && segment != "." &&
         segment != "..";
}

DocumentStoreError invalidWrite(const std::string& message) {
  return {DocumentStoreError::kInvalidArgument, message};
}

template <size_t N>
std::optional<int> indexOfName(const char* const (&names)[N], const ordered_json& name) {
  if (!name.is_string()) return std::nullopt;
  for (size_t i = 0; i < N; ++i)
    if (name.get_ref<const std::string&>() == names[i]) return static_cast<int>(i);
  return std::nullopt;
}

// Missing and null look the same to callers. The reference points into `json` or at a static null,
// so it must not be used after `json` is gone.
const ordered_json& member(const ordered_json& json, const char* key) {
  static const ordered_json kNull;
  const auto found = json.find(key);
  return found == json.end() ? kNull : *found;
}

std::string textMember(const ordered_json& json, const char* key) {
  const auto& value = member(json, key);
  if (!value.is_string()) throw invalidWrite(std::string("A write needs a text \"") + key + "\".");
  return value.get<std::string>();
}

FieldUpdate updateFromJson(const ordered_json& json) {
  if (!json.is_object()) throw invalidWrite("A field update must be a map.");
  FieldUpdate update;
  const auto& path = member(json, "path");
  if (!path.is_array() || path.empty()) throw invalidWrite("A field path must be a list of names.");
  for (const auto& segment : path) {
    if (!segment.is_string() || segment.get_ref<const std::string&>().empty())
      throw invalidWrite("A field path must be a list of names.");
    update.path.push_back(segment.get<std::string>());
  }
  const auto op = indexOfName(kUpdateOpNames, member(json, "op"));
  if (!op) throw invalidWrite("Unknown field update operation.");
  update.op = static_cast<FieldUpdate::Op>(*op);
  // A missing value becomes null, which suits a remove; array operations refuse it below.
  update.value = member(json, "value");
  const bool arrayOp =
      update.op == FieldUpdate::Op::arrayUnion || update.op == FieldUpdate::Op::arrayRemove;
  if (arrayOp && !update.value.is_array())
    throw invalidWrite("An array operation needs a list of values.");
  return update;
}

}  // namespace

void validateDocumentPath(const std::string& collection, const std::string& id) {
  // Named before it is echoed: an overlong reference is not sent back whole.
  if (collection.size() > kMaxPathSegmentBytes || id.size() > kMaxPathSegmentBytes)
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                             "A collection name or document id is longer than 1500 bytes.");
  if (!validPathSegment(collection) || !validPathSegment(id))
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                             "Invalid document reference: \"" + collection + "/" + id + "\".");
}

DocumentStoreError permissionDeniedError() {
  return {DocumentStoreError::kPermissionDenied, "Missing or insufficient permissions."};
}

DocumentStoreError dataLossError(const std::string& collection, const std::string& id) {
  return {DocumentStoreError::kDataLoss,
          "The stored document " + collection + "/" + id + " cannot be read."};
}

ordered_json DocumentWrite::toJson() const {
  ordered_json list = ordered_json::array();
  for (const auto& u : updates)
    list.push_back(
        {{"path", u.path}, {"op", kUpdateOpNames[static_cast<int>(u.op)]}, {"value", u.value}});
  return {{"kind", kWriteKindNames[static_cast<int>(kind)]},
          {"collection", collection},
          {"id", id},
          {"data", data},
          {"updates", list}};
}

DocumentWrite DocumentWrite::fromJson(const ordered_json& json) {
  if (!json.is_object()) throw invalidWrite("A write must be a map.");
  DocumentWrite write;
  const auto kind = indexOfName(kWriteKindNames, member(json, "kind"));
  if (!kind) throw invalidWrite("Unknown write kind.");
  write.kind = static_cast<Kind>(*kind);
  write.collection = textMember(json, "collection");
  write.id = textMember(json, "id");
  validateDocumentPath(write.collection, write.id);
  write.data = member(json, "data");
  const bool bringsData =
      write.kind == Kind::set || write.kind == Kind::merge || write.kind == Kind::create;
  if (bringsData && !write.data.is_object()) throw invalidWrite("Document data must be a map.");
  // Whatever an update or remove carried as data is dropped, which keeps the member null for them.
  if (!bringsData) write.data = nullptr;
  const auto& updates = member(json, "updates");
  // A wrong type is refused for every kind, though only an update reads the list; the other kinds
  // end up with no updates.
  if (!updates.is_null() && !updates.is_array())
    throw invalidWrite("The field updates must be a list.");
  if (write.kind == Kind::update) {
    if (!updates.is_array()) throw invalidWrite("An update needs a list of field updates.");
    for (const auto& u : updates) write.updates.push_back(updateFromJson(u));
  }
  return write;
}

void DocumentWrite::applyTo(bool& exists, ordered_json& target) const {
  switch (kind) {
    case Kind::set:
      exists = true;
      target = data;
      break;
    case Kind::merge:
      // Starts from an empty map so that nothing left in `target` mixes in: merging {"b": 2} over
      // a missing document gives just {"b": 2}.
      if (!exists) target = ordered_json::object();
      mergeDocumentData(target, data);
      exists = true;
      break;
    case Kind::update:
      // A missing document stays missing until the server answers "not-found".
      if (exists)
        for (const auto& u : updates) applyFieldUpdate(target, u);
      break;
    case Kind::remove:
      exists = false;
      target = nullptr;
      break;
    case Kind::create:
      // Over a present document the server refuses it; the document stays as it is.
      if (!exists) target = data;
      exists = true;
      break;
  }
}

// A refusal sets `error` alone. An accepted remove sets neither member, and every other accepted
// write sets `result` alone.
WriteVerdict judgeWrite(const std::optional<std::string>& uid, const DocumentWrite& write,
                        const std::optional<ordered_json>& stored) {
  WriteVerdict verdict;
  // A copy, so that an empty map can take the place of unreadable content below without touching
  // the caller's value.
  std::optional<ordered_json> existing = stored;
  const bool unreadable = existing && existing->is_discarded();
  const bool replaces =
      write.kind == DocumentWrite::Kind::set || write.kind == DocumentWrite::Kind::remove;
  // Merges and updates build on the old content and a create must not replace it, so only a set or
  // remove goes on.
  if (unreadable && !replaces) {
    verdict.error = dataLossError(write.collection, write.id);
    return verdict;
  }
  // Only a write that needs no content, judged as on an empty map, replaces such a row.
  if (unreadable) existing = ordered_json::object();
  const bool bringsData = write.kind == DocumentWrite::Kind::set ||
                          write.kind == DocumentWrite::Kind::merge ||
                          write.kind == DocumentWrite::Kind::create;
  // Measured before merging, so an oversized write is refused before a result is computed from it.
  if ((verdict.error =
           DocumentLimits::checkWrite(bringsData ? &write.data : nullptr, write.updates)))
    return verdict;
  // An update of a missing document is applied to an empty map, which gives the access rules a
  // result to judge before "not-found" is reported.
  ordered_json result = existing ? *existing : ordered_json::object();
  switch (write.kind) {
    case DocumentWrite::Kind::set:
    case DocumentWrite::Kind::create:
      result = write.data;
      break;
    case DocumentWrite::Kind::merge:
      mergeDocumentData(result, write.data);
      break;
    case DocumentWrite::Kind::update:
      for (const auto& u : write.updates) applyFieldUpdate(result, u);
      break;
    case DocumentWrite::Kind::remove:
      break;
  }
  if (write.kind == DocumentWrite::Kind::remove) {
    // Removing a missing document is judged too, with `existing` empty; a remove has no
    // "not-found".
    if (!DocumentAccessRules::canDelete(uid, write.collection, write.id, existing))
      verdict.error = permissionDeniedError();
    return verdict;
  }
  // Parts that fit alone can exceed the limit together: 600 KiB stored plus 600 KiB merged under
  // other keys make about 1200 KiB, over the 1024 allowed.
  if ((verdict.error = DocumentLimits::checkDocument(result))) return verdict;
  // Access comes before existence, so a caller the rules refuse gets "permission-denied" rather
  // than "not-found" or "already-exists".
  if (!DocumentAccessRules::canWrite(uid, write.collection, write.id, existing, result))
    verdict.error = permissionDeniedError();
  else if (write.kind == DocumentWrite::Kind::update && !existing)
    verdict.error =
        DocumentStoreError(DocumentStoreError::kNotFound,
                           "No document to update: " + write.collection + "/" + write.id);
  else if (write.kind == DocumentWrite::Kind::create && existing)
    verdict.error =
        DocumentStoreError(DocumentStoreError::kAlreadyExists,
                           "The document already exists: " + write.collection + "/" + write.id);
  if (!verdict.error) verdict.result = std::move(result);
  return verdict;
}

}  // namespace meridale
