/*
 * Decodes the JSON texts held in the legacy boxes into typed objects and writes them through
 * VellStorage. Each box is decoded whole before any of its values is written, so one bad value
 * keeps that box out. Entities go first, since their container also decides whether a run goes
 * ahead; the account and the user follow.
 */
#include "app/main/cache_migration.h"

#include <QString>
#include <vector>

#include "packages/core/account.h"
#include "packages/core/entity.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/json_text.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/box_store/box_store.h"

namespace meridale {

namespace {

// The account store's cache keys in VellStorage.
constexpr const char* kEntitiesContainer = "entities";
constexpr const char* kAccountItem = "account";
constexpr const char* kUserItem = "user";

// Empty tag type, used only as the logger's template argument.
struct CacheMigration {};

// Every value of the box decoded, in key order; the first value that is not a JSON object
// text, or that its reader refuses, throws.
template <class T>
std::vector<T> decodeAll(const Box& box) {
  std::vector<T> items;
  for (const QVariant& value : box.values()) {
    // toString() would turn a number such as 5 into "5", so the type is checked before decoding.
    if (value.typeId() != QMetaType::QString)
      throw JsonTypeError("Legacy cache value in box \"" + box.name().toStdString() +
                          "\" is not a text");
    items.push_back(T::fromJson(decodeJsonObject(value.toString())));
  }
  return items;
}

}  // namespace

QCoro::Task<> migrateCachesToLocalStorage(BoxStore& boxes) {
  try {
    VellStorage& storage = VellStorage::instance();
    auto* entities = co_await storage.jsonContainer<Entity>(
        kEntitiesContainer, &Entity::fromJson,
        [](const Entity& entity) { return QString::fromStdString(entity.id()); },
        [](const Entity& entity) { return entity.toJson(); });
    Box* legacyEntities = co_await boxes.openBox(kEntitiesContainer);
    // With 0 stored and 3 legacy entities the run goes on; with 0 and 0 it ends before the other
    // boxes are opened.
    if (co_await entities->isNotEmpty() || legacyEntities->length() == 0) {
      VellLogger::info<CacheMigration>(
          "Entities cache already migrated to local storage. Skipping migration.");
      co_return;
    }
    VellLogger::info<CacheMigration>("Migrating caches to local storage.");
    co_await entities->addAll(decodeAll<Entity>(*legacyEntities));

    Box* legacyAccount = co_await boxes.openBox(kAccountItem);
    // The holder is set to one value, the first in key order; front() needs a non-empty vector.
    if (auto accounts = decodeAll<Account>(*legacyAccount); !accounts.empty()) {
      co_await storage
          .jsonItemHolder<Account>(kAccountItem, &Account::fromJson,
                                   [](const Account& account) { return account.toJson(); })
          .set(accounts.front());
    }
    Box* legacyUser = co_await boxes.openBox("user_data");
    if (auto users = decodeAll<Entity>(*legacyUser); !users.empty()) {
      co_await storage
          .jsonItemHolder<Entity>(kUserItem, &Entity::fromJson,
                                  [](const Entity& entity) { return entity.toJson(); })
          .set(users.front());
    }
  } catch (const std::exception& error) {
    // A failure inside an awaited task is rethrown at its co_await, so storage errors arrive here
    // too.
    VellLogger::error<CacheMigration>(
        "Error migrating caches to local storage.",
        {.error = LogError(error), .stackTrace = StackTrace::current()});
  }
}

}  // namespace meridale
