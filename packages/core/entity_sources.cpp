/*
 * Converts the name, photo and sort enumerations to text, and the first two back from it, through
 * constant tables indexed by the enumerator's number. Writing is a direct lookup and reading is a
 * scan of the same table, so both directions agree only while a table keeps its enumeration's
 * order.
 */
#include "packages/core/entity_sources.h"

#include <array>
#include <cstddef>

namespace meridale {

namespace {

// One table per enumeration, in declaration order.
constexpr std::array kNameSources = {"custom", "contact", "slack", "discord", "github"};
// "icon" comes first here, so "custom" is 1 in this table but 0 in kNameSources; the tables are
// not interchangeable.
constexpr std::array kPhotoSources = {"icon", "custom", "contact", "slack", "discord", "github"};
constexpr std::array kSortBy = {"custom", "name", "locationName", "timeFromMe"};
constexpr std::array kSortOrder = {"ascending"};

// The index of the match becomes the enumerator: "contact" in kNameSources is at 2 and gives
// NameSource::contact. Comparison is by content and case-sensitive.
template <class Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<const char*, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

// Precondition for these lookups: the value is a declared enumerator, since it indexes the table
// unchecked.
const char* toName(NameSource value) { return kNameSources[static_cast<std::size_t>(value)]; }
const char* toName(PhotoSource value) { return kPhotoSources[static_cast<std::size_t>(value)]; }
const char* toName(SortBy value) { return kSortBy[static_cast<std::size_t>(value)]; }
const char* toName(SortOrder value) { return kSortOrder[static_cast<std::size_t>(value)]; }

std::optional<NameSource> nameSourceFromName(std::string_view name) {
  return fromName<NameSource>(kNameSources, name);
}

std::optional<PhotoSource> photoSourceFromName(std::string_view name) {
  return fromName<PhotoSource>(kPhotoSources, name);
}

std::string toString(NameSource value) { return std::string("NameSource.") + toName(value); }
std::string toString(PhotoSource value) { return std::string("PhotoSource.") + toName(value); }
std::string toString(SortBy value) { return std::string("SortBy.") + toName(value); }
std::string toString(SortOrder value) { return std::string("SortOrder.") + toName(value); }

}  // namespace meridale
