// Feeds arbitrary bytes to the readers of records that arrive from outside (cloud documents,
// the local cache, push payloads): each either reads or throws, and what it read writes back
// and reads again. The bounded parse, which builds texts its checker accepts itself, must give
// what nlohmann's parser gives, number types included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string_view>

#include "packages/core/account.h"
#include "packages/core/changelog.h"
#include "packages/core/entity.h"
#include "packages/core/location_model.h"
#include "packages/core/notification_data.h"
#include "packages/core/reminder.h"
#include "packages/core/supabase_configs.h"
#include "packages/tamsel/bounded_json.h"
#include "packages/zones/zone_database.h"

namespace {

template <typename Read>
void readTwice(const nlohmann::ordered_json& json, Read read) {
  try {
    const auto first = read(json);
    read(first->toJson());
  } catch (const std::exception&) {
  }
}

// Equal with the same type at every node: 1 and 1u compare equal in nlohmann.
bool sameTyped(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !sameTyped(*x, *y)) return false;
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameTyped(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

template <typename T>
auto boxed(T value) {
  return std::make_shared<T>(std::move(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool loaded = (meridale::ZoneDatabase::load(), true);
  (void)loaded;
  const auto json = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  const auto bounded = meridale::parseBoundedJsonOrDiscarded(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (json.is_discarded()
          ? !bounded.is_discarded()
          : meridale::jsonDepth(json) <= meridale::kMaxJsonDepth && !sameTyped(json, bounded))
    std::abort();
  if (json.is_discarded()) return 0;
  using namespace meridale;
  using Json = nlohmann::ordered_json;
  readTwice(json, [](const Json& j) { return boxed(Entity::fromJson(j)); });
  readTwice(json, [](const Json& j) { return boxed(Account::fromJson(j)); });
  readTwice(json, [](const Json& j) { return LocationModel::fromJson(j); });
  readTwice(json, [](const Json& j) { return boxed(Reminder::fromJson(j)); });
  readTwice(json, [](const Json& j) { return NotificationData::fromJson(j); });
  readTwice(json, [](const Json& j) { return boxed(SupabaseConfigs::fromJson(j)); });
  readTwice(json, [](const Json& j) { return boxed(Changelog::fromJson(j)); });
  return 0;
}
