#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

// Helpers for record writers, which emit every key in a fixed order and an absent value as null.

/// The value as JSON, or null when absent.
template <class T>
nlohmann::ordered_json jsonOrNull(const std::optional<T>& value) {
  if (!value) return nullptr;
  if constexpr (std::is_base_of_v<SerializableMixin, T>) {
    return value->toJson();
  } else {
    return nlohmann::ordered_json(*value);
  }
}

}  // namespace meridale
