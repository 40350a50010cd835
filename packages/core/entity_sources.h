#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace meridale {

/// Where an entity's shown name comes from; JSON text is the value's name.
enum class NameSource { custom, contact, slack, discord, github };

/// Where an entity's shown picture comes from; JSON text is the value's name.
enum class PhotoSource { icon, custom, contact, slack, discord, github };

/// The home list's sort criterion, in the order the home screen offers them.
enum class SortBy { custom, name, locationName, timeFromMe };

/// The home list's sort direction.
enum class SortOrder { ascending };

/// The value's name ("custom" ...).
const char* toName(NameSource value);
const char* toName(PhotoSource value);
const char* toName(SortBy value);
const char* toName(SortOrder value);

/// The value of that exact name, or none.
std::optional<NameSource> nameSourceFromName(std::string_view name);
std::optional<PhotoSource> photoSourceFromName(std::string_view name);

/// "NameSource.<name>", "PhotoSource.<name>" ...
std::string toString(NameSource value);
std::string toString(PhotoSource value);
std::string toString(SortBy value);
std::string toString(SortOrder value);

}  // namespace meridale
