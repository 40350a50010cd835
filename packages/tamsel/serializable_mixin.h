#pragma once

#include <nlohmann/json.hpp>

namespace meridale {

/// A value that writes itself to a JSON object.
class SerializableMixin {
 public:
  virtual ~SerializableMixin() = default;
  virtual nlohmann::ordered_json toJson() const = 0;
};

}  // namespace meridale
