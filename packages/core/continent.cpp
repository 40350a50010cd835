/*
 * Turns a continent code into a full Continent by scanning a fixed table of seven rows, and gives
 * Continent its JSON form and its hash.
 */
#include "packages/core/continent.h"

#include <array>

#include "packages/tamsel/record_equality.h"

namespace meridale {

namespace {

struct ContinentRow {
  const char* code;
  std::int64_t id;
  const char* name;
};

constexpr std::array<ContinentRow, 7> kContinents{{
    {"AF", 6255146, "Africa"},
    {"AS", 6255147, "Asia"},
    {"EU", 6255148, "Europe"},
    {"NA", 6255149, "North America"},
    {"SA", 6255150, "South America"},
    {"OC", 6255151, "Oceania"},
    {"AN", 6255152, "Antarctica"},
}};

}  // namespace

std::optional<Continent> Continent::fromCode(std::string_view code) {
  for (const ContinentRow& row : kContinents) {
    // The match is exact and case-sensitive: "EU" gives Europe, while "eu" or an empty code
    // matches no row and ends as absent.
    if (code == row.code) return Continent(row.id, row.name, row.code);
  }
  return std::nullopt;
}

nlohmann::ordered_json Continent::toJson() const {
  return {{"id", id}, {"name", name}, {"code", code}};
}

std::size_t Continent::hash() const { return hashFields(id, name, code); }

}  // namespace meridale
