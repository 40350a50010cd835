/*
 * Applies merges and field updates to JSON documents in place, and filters, sorts and compares
 * them. A query runs in two steps: matchesQuery picks the documents, then orderAndLimit sorts and
 * cuts them, relying on the first step having dropped those without the sort field.
 */
#include "platform/cloud_rules/document_data.h"

#include <algorithm>

namespace meridale {

using nlohmann::ordered_json;

// Only maps on both sides merge; arrays, nulls and plain values replace the old value whole.
// Merging {"a":{"x":3}} into {"a":{"x":1,"y":2}} gives {"a":{"x":3,"y":2}}.
void mergeDocumentData(ordered_json& target, const ordered_json& source) {
  if (!target.is_object()) target = ordered_json::object();
  for (const auto& [key, value] : source.items()) {
    auto found = target.find(key);
    if (value.is_object() && found != target.end() && found->is_object())
      mergeDocumentData(*found, value);
    else
      target[key] = value;
  }
}

namespace {

// The field at `path`, creating maps on the way (a non-map in the way is replaced).
ordered_json& fieldFor(ordered_json& data, const std::vector<std::string>& path) {
  ordered_json* node = &data;
  for (const auto& segment : path) {
    if (!node->is_object()) *node = ordered_json::object();
    // A missing key is created as null here, which the next round turns into a map or the caller
    // fills.
    node = &(*node)[segment];
  }
  return *node;
}

void removeField(ordered_json& data, const std::vector<std::string>& path) {
  ordered_json* node = &data;
  // The walk stops at the parent of the last segment and creates nothing, so removing a field
  // under a missing map leaves the document unchanged.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    if (!node->is_object()) return;
    auto found = node->find(path[i]);
    if (found == node->end()) return;
    node = &*found;
  }
  if (node->is_object()) node->erase(path.back());
}

}  // namespace

void applyFieldUpdate(ordered_json& data, const FieldUpdate& update) {
  // removeField calls back() on the path, which is undefined when it is empty, and fieldFor would
  // return the whole document.
  if (update.path.empty()) return;
  switch (update.op) {
    case FieldUpdate::Op::set:
      fieldFor(data, update.path) = update.value;
      break;
    case FieldUpdate::Op::arrayUnion: {
      ordered_json& field = fieldFor(data, update.path);
      if (!field.is_array()) field = ordered_json::array();
      // The search sees elements just added, so the union of [1] and [2,2] is [1,2].
      for (const auto& element : update.value)
        if (std::find(field.begin(), field.end(), element) == field.end()) field.push_back(element);
      break;
    }
    case FieldUpdate::Op::arrayRemove: {
      ordered_json& field = fieldFor(data, update.path);
      // A missing field was just created as null by fieldFor, so it too ends up as an empty array.
      if (!field.is_array()) {
        field = ordered_json::array();
        break;
      }
      ordered_json kept = ordered_json::array();
      // Every copy of a listed element goes: [1,2,1] without [1] is [2].
      for (const auto& element : field)
        if (std::find(update.value.begin(), update.value.end(), element) == update.value.end())
          kept.push_back(element);
      field = std::move(kept);
      break;
    }
    case FieldUpdate::Op::remove:
      removeField(data, update.path);
      break;
  }
}

bool matchesQuery(const ordered_json& data, const DocumentQuery& query) {
  if (!data.is_object()) return false;
  for (const auto& filter : query.filters) {
    auto found = data.find(filter.field);
    // A stored null counts as absent for notEqual and arrayContains, while equal can still match
    // it.
    const bool present = found != data.end() && !found->is_null();
    switch (filter.op) {
      case QueryFilter::Op::equal:
        if (found == data.end() || *found != filter.value) return false;
        break;
      case QueryFilter::Op::notEqual:
        if (!present || *found == filter.value) return false;
        break;
      case QueryFilter::Op::arrayContains:
        if (!present || !found->is_array() ||
            std::find(found->begin(), found->end(), filter.value) == found->end())
          return false;
        break;
    }
  }
  if (query.orderBy && !data.contains(*query.orderBy)) return false;
  return true;
}

void orderAndLimit(std::vector<DocumentSnapshot>& docs, const DocumentQuery& query) {
  std::sort(docs.begin(), docs.end(), [&](const DocumentSnapshot& a, const DocumentSnapshot& b) {
    if (query.orderBy) {
      // at() throws when the field is missing, so the documents must have passed matchesQuery with
      // the same query.
      const auto& va = a.data.at(*query.orderBy);
      const auto& vb = b.data.at(*query.orderBy);
      if (va != vb) return query.descending ? vb < va : va < vb;
    }
    // Ties are broken by ascending id even in a descending query, which keeps the cut at the limit
    // repeatable.
    return a.id < b.id;
  });
  if (query.limit && static_cast<int>(docs.size()) > *query.limit)
    docs.resize(std::max(0, *query.limit));
}

bool sameDocumentData(const ordered_json& a, const ordered_json& b) {
  if (a == b) return true;
  // ordered_json compares keys in their stored order, while nlohmann::json sorts them, so
  // {"a":1,"b":2} equals {"b":2,"a":1} here. The first comparison spares the two copies when the
  // order already agrees.
  return nlohmann::json(a) == nlohmann::json(b);
}

}  // namespace meridale
