#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace meridale {

/// One change of an update: a field path (segments, so ids with dots stay one segment) and
/// what happens there.
struct FieldUpdate {
  enum class Op { set, arrayUnion, arrayRemove, remove };
  std::vector<std::string> path;
  Op op = Op::set;
  nlohmann::ordered_json value;

  /// Sets the field to `value`, creating the maps on the way.
  static FieldUpdate set(std::vector<std::string> path, nlohmann::ordered_json value);
  /// Appends the elements of the array `values` that the field does not hold yet.
  static FieldUpdate arrayUnion(std::vector<std::string> path, nlohmann::ordered_json values);
  /// Removes every occurrence of each element of the array `values`.
  static FieldUpdate arrayRemove(std::vector<std::string> path, nlohmann::ordered_json values);
  /// Deletes the field; a missing field is no error.
  static FieldUpdate remove(std::vector<std::string> path);
};

}  // namespace meridale
