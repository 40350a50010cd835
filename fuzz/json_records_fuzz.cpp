// Feeds arbitrary bytes to the readers of records that arrive from outside (cloud documents,
// the local cache, push payloads): each either reads or throws, and what it read writes back
// and reads again.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>

#include "packages/core/account.h"
#include "packages/core/changelog.h"
#include "packages/core/entity.h"
#include "packages/core/location_model.h"
#include "packages/core/notification_data.h"
#include "packages/core/reminder.h"
#include "packages/core/supabase_configs.h"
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

template <typename T>
auto boxed(T value) {
  return std::make_shared<T>(std::move(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool loaded = (meridale::ZoneDatabase::load(), true);
  (void)loaded;
  const auto json = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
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
