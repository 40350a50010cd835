#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// A continent as the countries table names it.
struct Continent : SerializableMixin {
  std::int64_t id = 0;  // GeoNames identifier
  std::string name;
  std::string code;  // two letters

  Continent(std::int64_t id, std::string name, std::string code)
      : id(id), name(std::move(name)), code(std::move(code)) {}

  /// The continent of a two-letter code among the seven, or absent.
  static std::optional<Continent> fromCode(std::string_view code);

  /// {"id", "name", "code"}; inside a country only the code is written.
  nlohmann::ordered_json toJson() const override;

  friend bool operator==(const Continent& a, const Continent& b) {
    return a.id == b.id && a.name == b.name && a.code == b.code;
  }
  std::size_t hash() const;
};

}  // namespace meridale
