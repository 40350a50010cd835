// The actions through which screens change the user's data: local copy and cache first, then
// the cloud, with refusals undone by the write ledger.
#include <algorithm>

#include "app/services/app_manager/app_manager.h"
#include "app/services/device_timezone/device_timezone.h"
#include "packages/core/insertion_ordered.h"
#include "packages/tamsel_ui/action_guard.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

LogError errorOf(const std::exception& e) { return LogError(e.what()); }

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The write, logging `done` however it ends.
QCoro::Task<> loggedWrite(QCoro::Task<> write, const char* done) {
  try {
    // A failed write logs the same text as a successful one and is then rethrown, so whoever
    // awaits the task still learns of the refusal.
    co_await std::move(write);
  } catch (...) {
    VellLogger::debug<AppManager>(done);
    throw;
  }
  VellLogger::debug<AppManager>(done);
}

// The top-level keys of `next` that differ from `previous`, without the card list and the tag
// slots: those change through field updates.
Json changedAccountFields(const Json& previous, const Json& next) {
  // With previous {"name": "A", "lang": "en"} and next {"name": "B", "lang": "en", "tags": {}},
  // the result is {"name": "B"}: lang is equal and tags is skipped. Two equal accounts give an
  // empty object, not null.
  Json changed = Json::object();
  for (const auto& [key, value] : next.items()) {
    if (key == "entityIds" || key == "tags") continue;
    // The contains test has to come first, because operator[] on a const json object must not be
    // given a missing key.
    if (!previous.contains(key) || previous[key] != value) changed[key] = value;
  }
  return changed;
}

// Swaps the id by a round trip through JSON. An entity that already carries the id is returned as
// it is, without that trip.
Entity withId(const Entity& entity, const std::string& id) {
  if (entity.id() == id) return entity;
  Json json = entity.toJson();
  json["id"] = id;
  return Entity::fromJson(json);
}

}  // namespace

// Prefers the uid held in m_uid and falls back to the user the auth service reports. Callers must
// handle the empty result: the update methods return false on it, and the deletion throws.
std::optional<std::string> AppManager::writeUid() const {
  if (auto uid = m_uid.value()) return uid;
  if (auto current = m_auth.currentUser()) return current->uid;
  return std::nullopt;
}

AccountWriter& AppManager::accountWriter() { return *sharedAccountWriter(); }

// The writer is created on first use and kept, so later calls through either accessor reach the
// same instance.
std::shared_ptr<AccountWriter> AppManager::sharedAccountWriter() {
  if (!m_accountWriter) m_accountWriter = std::make_shared<AccountWriter>(m_documents);
  return m_accountWriter;
}

// Replaces the account in memory first and in the cache second. An empty account clears both,
// which is how a refused first write is undone when there was no account before it.
QCoro::Task<> AppManager::storeAccount(std::optional<Account> account, const char* action) {
  {
    // The inner block ends the guard before the first co_await, so the action covers the
    // assignment alone and not the time spent suspended on the cache.
    ActionGuard guard(action);
    m_account = SharedValue<Account>(account);
  }
  if (account)
    co_await accountHolder().set(*account);
  else
    co_await accountHolder().remove();
}

// Scans the cached values for the id and returns an empty SharedValue when none matches.
// m_entitiesContainer must already be bound, which startEntityWrite sees to before calling this.
QCoro::Task<SharedValue<Entity>> AppManager::cachedEntity(std::string id) {
  // The container's own lookup needs an assignable record, which an entity is not.
  const std::vector<Entity> cached = co_await m_entitiesContainer->getValues();
  const auto found =
      std::find_if(cached.begin(), cached.end(), [&](const Entity& e) { return e.id() == id; });
  if (found == cached.end()) co_return SharedValue<Entity>();
  co_return SharedValue<Entity>(*found);
}

// The common frame of the update and delete actions: raises the syncing flag, runs the work,
// lowers the flag, and turns a rejection or a standard exception into false. The work therefore
// reports a failed precondition simply by throwing.
QCoro::Task<bool> AppManager::runSyncedAction(SyncedAction action,
                                              std::function<QCoro::Task<SyncedWrite>()> work) {
  const auto setSyncing = [&action](bool value) {
    ActionGuard guard(action.name);
    action.syncing = value;
  };
  VellLogger::debug<AppManager>(action.starting);
  setSyncing(true);
  try {
    // The work function is a parameter of this coroutine, so it and its captures stay alive in the
    // frame until the task it returned has finished.
    auto working = work();
    const SyncedWrite written = co_await std::move(working);
    // Lowered before the outcome is examined, so that a rejected write, which returns early below,
    // doesn't leave the flag raised.
    setSyncing(false);
    if (written.outcome == ServerWriteOutcome::rejected) co_return false;
    VellLogger::debug<AppManager>(action.done);
    // Not being rejected is not yet success: the work can report false in result for a secondary
    // step, as writeEntity does when the account part fails.
    co_return written.result;
  } catch (const std::exception& e) {
    // The exception skipped the reset above, so the flag has to be lowered here as well, or it
    // would stay raised after a failure.
    setSyncing(false);
    VellLogger::error<AppManager>(action.failed, {.error = errorOf(e)});
    co_return false;
  }
}

QCoro::Task<bool> AppManager::updateAccount(Account account, UpdateAccountOptions options) {
  const auto uid = writeUid();
  // Without a uid there is no document to address, so the call ends before the local copy, the
  // cache or the syncing flag is touched.
  if (!uid) co_return false;
  auto running = runSyncedAction({.name = "_AppManager.updateAccount",
                                  .syncing = m_syncingAccount,
                                  .starting = "[updateAccount] updating account...",
                                  .done = "[updateAccount] account updated.",
                                  .failed = "[updateAccount] Error updating account"},
                                 [this, account = std::move(account), options, uid = *uid] {
                                   // The lambda is not a coroutine itself. It passes its captures
                                   // by value to writeAccount, whose own frame then holds the
                                   // copies across suspensions.
                                   return writeAccount(account, options, uid);
                                 });
  co_return co_await std::move(running);
}

QCoro::Task<AppManager::SyncedWrite> AppManager::writeAccount(Account account,
                                                              UpdateAccountOptions options,
                                                              std::string uid) {
  // Must be read before storeAccount replaces m_account. It serves three purposes: the base for
  // the changed fields, the choice between set and create, and the value the revert puts back.
  const std::optional<Account> previous = m_account.value().toOptional();
  // Taken before the local copy changes and handed to _syncLocalWrite under the same key. The
  // field updates in changeAccountFields use this key too, so both kinds of account write are
  // tracked together.
  const int mark = m_ledger->mark(kAccountWriteKey);
  auto stored = storeAccount(account, "_AppManager.updateAccount");
  co_await std::move(stored);
  // A repair rewrites a document the server lost, so it needs every field.
  const Json data = previous && !options.wholeDocument
                        ? changedAccountFields(previous->toJson(), account.toJson())
                        : account.toJson();
  // The revert may run after the manager is gone. QPointer becomes null when the object is
  // destroyed, and the revert then does nothing.
  QPointer<AppManager> self(this);
  RevertLocalCopy revert = [self, previous]() -> QCoro::Task<> {
    if (self) co_await self->storeAccount(previous, "_AppManager.updateAccount");
  };
  // With no account in the store this is a fresh one, which must never replace an account
  // the server holds (one the store has not read yet).
  auto write = loggedWrite(previous ? m_documents.set("accounts", uid, data, true)
                                    : m_documents.create("accounts", uid, data),
                           "[updateAccount] server updated.");
  auto synced = _syncLocalWrite("accounts/" + uid, std::move(revert), mark, std::move(write),
                                options.waitForServer, kAccountWriteKey, options.serverTimeout);
  const ServerWriteOutcome outcome = co_await std::move(synced);
  co_return SyncedWrite{.outcome = outcome};
}

QCoro::Task<bool> AppManager::updateUser(Entity user, bool waitForServer) {
  const auto uid = writeUid();
  if (!uid) co_return false;
  auto running = runSyncedAction({.name = "_AppManager.updateUser",
                                  .syncing = m_syncingUser,
                                  .starting = "[updateUser] updating user...",
                                  .done = "[updateUser] user updated.",
                                  .failed = "[updateUser] Error updating user"},
                                 [this, user = std::move(user), waitForServer, uid = *uid] {
                                   return writeUser(user, waitForServer, uid);
                                 });
  co_return co_await std::move(running);
}

QCoro::Task<AppManager::SyncedWrite> AppManager::writeUser(Entity user, bool waitForServer,
                                                           std::string uid) {
  // The holder is dereferenced below and again in the revert, so the cache has to be bound before
  // anything is changed.
  if (!m_userHolder) co_await bindCache();
  const std::optional<Entity> previous = m_user.value().toOptional();
  const int mark = m_ledger->mark(kUserWriteKey);
  // A user document whose "id" is not the uid would be read as malformed ever after.
  const Entity stored =
      withId(persistableUserWithManualTimezone(user, m_useSystemTimezone.value(), previous), uid);
  {
    ActionGuard action("_AppManager.updateUser");
    // The copy in memory goes through fixUserForPhotoSource, while the cache and the server
    // receive the stored entity without that step.
    m_user = SharedValue<Entity>(fixUserForPhotoSource(stored));
  }
  co_await m_userHolder->set(stored);
  QPointer<AppManager> self(this);
  RevertLocalCopy revert = [self, previous]() -> QCoro::Task<> {
    if (!self) co_return;
    {
      ActionGuard action("_AppManager.updateUser");
      self->m_user = SharedValue<Entity>(previous);
    }
    // With no earlier user, the revert removes the cached one instead of writing it back, matching
    // the empty value just put in memory.
    if (previous)
      co_await self->m_userHolder->set(*previous);
    else
      co_await self->m_userHolder->remove();
  };
  // Likewise a fresh own entity never replaces the one the server holds.
  auto write = loggedWrite(previous ? m_documents.set("entities", uid, stored.toJson(), true)
                                    : m_documents.create("entities", uid, stored.toJson()),
                           "[updateUser] server updated.");
  // The user has its own ledger key, apart from the per-entity keys, and the label says "(user)"
  // because writeEntity would label the same document path without it.
  auto synced = _syncLocalWrite("entities/" + uid + " (user)", std::move(revert), mark,
                                std::move(write), waitForServer, kUserWriteKey);
  const ServerWriteOutcome outcome = co_await std::move(synced);
  co_return SyncedWrite{.outcome = outcome};
}

// Unlike updateUser, this doesn't ask for a uid up front. The uid is checked later, in the account
// step, if the entity still has to be listed there.
QCoro::Task<bool> AppManager::updateEntity(Entity entity, bool waitForServer) {
  auto running = runSyncedAction({.name = "_AppManager.updateEntity",
                                  .syncing = m_syncingEntities,
                                  .starting = "[updateEntity] updating entity...",
                                  .done = "[updateEntity] entity updated.",
                                  .failed = "[updateEntity] Error updating entity"},
                                 [this, entity = std::move(entity), waitForServer] {
                                   return writeEntity(entity, waitForServer);
                                 });
  co_return co_await std::move(running);
}

// Collects what a later revert needs, so it must run before the cached entity is set or removed.
// Afterwards, previous would already hold the new state. The key is built from the id, so the mark
// belongs to this entity's writes.
QCoro::Task<AppManager::EntityWriteStart> AppManager::startEntityWrite(std::string id) {
  if (!m_entitiesContainer) co_await bindCache();
  auto reading = cachedEntity(id);
  const SharedValue<Entity> cachedCopy = co_await std::move(reading);
  // Made whole at once: an entity is not assignable.
  const std::string key = entityWriteKey(id);
  co_return EntityWriteStart{.key = key,
                             .cacheKey = QString::fromStdString(id),
                             .previous = cachedCopy.toOptional(),
                             .mark = m_ledger->mark(key)};
}

QCoro::Task<AppManager::SyncedWrite> AppManager::writeEntity(Entity entity, bool waitForServer) {
  const std::string id = entity.id();
  auto starting = startEntityWrite(id);
  const EntityWriteStart start = co_await std::move(starting);
  co_await m_entitiesContainer->set(start.cacheKey, entity);
  auto write = loggedWrite(m_documents.set("entities", id, entity.toJson(), true),
                           "[updateEntity] server updated.");
  const auto current = m_account.value();
  std::optional<QCoro::Task<bool>> adding;
  // A QCoro task starts running when it is created, so the id is being added to the account while
  // the entity write is still under way. The optional keeps the task so that its result can be
  // awaited further down.
  if (!current || !contains(current->entityIds(), id)) adding.emplace(addEntityIdToAccount(id));
  QPointer<AppManager> self(this);
  RevertLocalCopy revert = [self, previous = start.previous,
                            cacheKey = start.cacheKey]() -> QCoro::Task<> {
    // The container is checked along with the manager, since it may have been released by the time
    // a refusal arrives.
    if (!self || !self->m_entitiesContainer) co_return;
    // An entity that was not cached before this write is removed again, so a refused new entity
    // leaves no cached copy.
    if (previous)
      co_await self->m_entitiesContainer->set(cacheKey, *previous);
    else
      co_await self->m_entitiesContainer->remove(cacheKey);
  };
  auto synced = _syncLocalWrite("entities/" + id, std::move(revert), start.mark, std::move(write),
                                waitForServer, start.key);
  const ServerWriteOutcome outcome = co_await std::move(synced);
  bool result = outcome != ServerWriteOutcome::rejected;
  // The account step counts when the caller waits for the server. If the entity is accepted but
  // adding its id fails, the outcome is not rejected, yet result is false and updateEntity returns
  // false. Without waiting, the account result is ignored here.
  if (result && waitForServer && adding) result = co_await std::move(*adding);
  co_return SyncedWrite{.outcome = outcome, .result = result};
}

// The shared path for changes to the card list and the tag slots. edit derives the next account
// from the current one, the result is stored locally, and write then sends the matching field
// update. Both callbacks work from the same previous account, so the local and the server change
// start from the same state.
QCoro::Task<bool> AppManager::changeAccountFields(
    AccountFieldChange change, std::function<std::optional<Account>(const Account&)> edit,
    std::function<QCoro::Task<>(const Account&, const std::string&)> write) {
  try {
    const auto uid = writeUid();
    const std::optional<Account> previous = m_account.value().toOptional();
    // Both a uid and a loaded account are required. Otherwise nothing is changed and the caller
    // gets false.
    if (!uid || !previous) co_return false;
    const std::optional<Account> next = edit(*previous);
    // An empty result from edit means the account is already as wanted. That counts as success,
    // and neither the cache nor the server is written.
    if (!next) co_return true;
    const int mark = m_ledger->mark(kAccountWriteKey);
    auto stored = storeAccount(*next, change.action);
    co_await std::move(stored);
    // write receives the account from before the edit, because m_account already holds the new one
    // at this point.
    auto sending = write(*previous, *uid);
    auto bounded = _boundedAccountFieldWrite("accounts/" + *uid + change.label, previous, mark,
                                             std::move(sending));
    co_return co_await std::move(bounded);
  } catch (const std::exception& e) {
    // Exceptions end here as a log entry and false, which matters to writeEntityDeletion: it
    // starts such a change without awaiting it.
    VellLogger::error<AppManager>(change.failed, {.error = errorOf(e)});
    co_return false;
  }
}

QCoro::Task<bool> AppManager::addEntityIdToAccount(std::string entityId) {
  auto changing = changeAccountFields(
      {"_AppManager.addEntityIdToAccount", "Error in addEntityIdToAccount",
       " entityIds+=" + entityId},
      [entityId](const Account& previous) -> std::optional<Account> {
        // With ids [a, b], adding b stops here and reports success without a write, while adding c
        // goes on to store and send it. Repeating the call is therefore harmless, and the revert
        // of a deletion relies on that.
        if (contains(previous.entityIds(), entityId)) return std::nullopt;
        std::vector<std::string> ids = previous.entityIds();
        ids.push_back(entityId);
        return previous.copyWith({.entityIds = uniqueTexts(ids)});
      },
      [this, entityId](const Account&, const std::string& uid) {
        return accountWriter().addEntityId(entityId, uid);
      });
  co_return co_await std::move(changing);
}

QCoro::Task<bool> AppManager::removeEntityIdFromAccount(std::string entityId) {
  auto changing = changeAccountFields(
      {"_AppManager.removeEntityIdFromAccount", "Error in removeEntityIdFromAccount",
       " entityIds-=" + entityId},
      [entityId](const Account& previous) -> std::optional<Account> {
        std::vector<std::string> ids;
        // There is no early exit for an id that isn't listed: the account is stored and the server
        // write sent in that case too.
        for (const std::string& id : uniqueTexts(previous.entityIds()))
          if (id != entityId) ids.push_back(id);
        TagSlots tags = previous.tags();
        // The tag slot goes in the same edit as the id, so the local account never shows tags for
        // a card this call has removed. Erasing a missing slot does nothing.
        tags.erase(entityId);
        return previous.copyWith({.entityIds = std::move(ids), .tags = std::move(tags)});
      },
      [this, entityId](const Account&, const std::string& uid) {
        return accountWriter().removeEntityId(entityId, uid);
      });
  co_return co_await std::move(changing);
}

QCoro::Task<bool> AppManager::deleteEntity(Entity entity, bool waitForServer) {
  auto running = runSyncedAction({.name = "_AppManager.deleteEntity",
                                  .syncing = m_syncingEntities,
                                  .starting = "[deleteEntity] deleting entity...",
                                  .done = "[deleteEntity] entity deleted.",
                                  .failed = "[deleteEntity] Error deleting entity"},
                                 [this, entity = std::move(entity), waitForServer] {
                                   return writeEntityDeletion(entity, waitForServer);
                                 });
  co_return co_await std::move(running);
}

QCoro::Task<AppManager::SyncedWrite> AppManager::writeEntityDeletion(Entity entity,
                                                                     bool waitForServer) {
  const auto uid = writeUid();
  // Both checks throw before any local change. runSyncedAction catches the exception, lowers the
  // flag, logs the error and returns false.
  if (!uid) throw std::runtime_error("no signed-in user");
  const auto received = m_unsortedEntities.value();
  if (!received) throw std::runtime_error("no received entities");
  const std::string id = entity.id();
  auto starting = startEntityWrite(id);
  const EntityWriteStart start = co_await std::move(starting);
  // The remaining entities are copied into a new vector, since erasing from the middle of a vector
  // would need assignable elements.
  std::vector<Entity> kept;
  for (const Entity& e : *received)
    if (e.id() != id) kept.push_back(e);
  {
    ActionGuard action("_AppManager.deleteEntity");
    m_unsortedEntities = SharedValue<std::vector<Entity>>(std::move(kept));
  }
  co_await m_entitiesContainer->remove(start.cacheKey);
  // Only the owner may delete a shared document; anyone else leaves it.
  std::vector<FieldUpdate> leave{FieldUpdate::arrayRemove({"users"}, Json::array({*uid}))};
  // For an entity owned by u1, a call by u1 removes the document, while a call by u2 only takes
  // "u2" out of its users array and leaves the document in place. The local removal is the same
  // for both.
  QCoro::Task<> serverWrite = entity.owner() == *uid
                                  ? m_documents.remove("entities", id)
                                  : m_documents.update("entities", id, std::move(leave));
  auto write = loggedWrite(std::move(serverWrite), "[deleteEntity] server updated.");
  // This and the tag slot must be read before removeEntityIdFromAccount is called, because that
  // task starts at once and takes both out of m_account.
  const bool wasListed = m_account.value() && contains(m_account.value()->entityIds(), id);
  // Removing the card from the account drops its tag slot too; a refusal brings both back.
  std::optional<std::vector<std::string>> tagSlot;
  if (m_account.value()) {
    // The slots are kept in a local so that the iterator from find and the end it is compared with
    // belong to the same, still living container.
    const TagSlots accountTags = m_account.value()->tags();
    if (const auto found = accountTags.find(id); found != accountTags.end())
      tagSlot = found->second;
  }
  // Not awaited: the ledger reverts it by itself when refused.
  removeEntityIdFromAccount(id);
  QPointer<AppManager> self(this);
  // Undoes the deletion in steps: cached copy, shown list, account id, then tag slot. The last two
  // go through the normal account actions, so they are stored locally and sent to the server
  // again.
  RevertLocalCopy revert = [self, previous = start.previous, cacheKey = start.cacheKey, entity,
                            wasListed, tagSlot]() -> QCoro::Task<> {
    if (!self) co_return;
    if (previous && self->m_entitiesContainer)
      co_await self->m_entitiesContainer->set(cacheKey, *previous);
    if (const auto shown = self->m_unsortedEntities.value()) {
      std::vector<Entity> restored = *shown;
      // The list is read afresh and not restored from a snapshot, so changes made since the
      // deletion survive. The check avoids a duplicate if the entity has come back in the
      // meantime; otherwise it is appended at the end.
      if (std::none_of(restored.begin(), restored.end(),
                       [&](const Entity& e) { return e.id() == entity.id(); })) {
        restored.push_back(entity);
        ActionGuard action("_AppManager.deleteEntity");
        self->m_unsortedEntities = SharedValue<std::vector<Entity>>(std::move(restored));
      }
    }
    // If the ledger has already reverted the account change, the id is listed again and this call
    // ends as a success without another write.
    if (wasListed) co_await self->addEntityIdToAccount(entity.id());
    // The manager is checked again because it may have been destroyed while the id was being
    // added.
    if (self && tagSlot) co_await self->setTagsForEntity(entity.id(), *tagSlot);
  };
  auto synced = _syncLocalWrite("entities/" + id, std::move(revert), start.mark, std::move(write),
                                waitForServer, start.key);
  const ServerWriteOutcome outcome = co_await std::move(synced);
  co_return SyncedWrite{.outcome = outcome};
}

QCoro::Task<bool> AppManager::setEntityIdsOrder(std::vector<std::string> wantedOrder) {
  auto changing = changeAccountFields(
      {"_AppManager.setEntityIdsOrder", "Error in setEntityIdsOrder", " entityIds order"},
      [wantedOrder](const Account& previous) -> std::optional<Account> {
        return previous.copyWith(
            {.entityIds = AccountWriter::mergeEntityIdsOrder(previous.entityIds(), wantedOrder)});
      },
      [this, wantedOrder](const Account& previous, const std::string& uid) {
        // Passes the list from before the change, the same input the local merge used, so that
        // both merges start from equal ids.
        return accountWriter().setEntityIdsOrder(previous.entityIds(), wantedOrder, uid);
      });
  co_return co_await std::move(changing);
}

QCoro::Task<bool> AppManager::setTagsForEntity(std::string entityId,
                                               std::vector<std::string> tags) {
  const std::vector<std::string> unique = uniqueTexts(tags);
  auto changing = changeAccountFields(
      {"_AppManager.setTagsForEntity", "Error in setTagsForEntity", " tags." + entityId},
      [entityId, unique](const Account& previous) -> std::optional<Account> {
        TagSlots tagSlots = previous.tags();
        // An empty tag list removes the slot instead of storing an empty one: setting [] for e1
        // leaves no e1 key, while ["x"] replaces whatever e1 held.
        if (unique.empty())
          tagSlots.erase(entityId);
        else
          tagSlots[entityId] = unique;
        return previous.copyWith({.tags = std::move(tagSlots)});
      },
      [this, entityId, unique](const Account&, const std::string& uid) {
        return accountWriter().setTagsForEntity(entityId, unique, uid);
      });
  co_return co_await std::move(changing);
}

// Saves in two steps and reports which one failed. Missing tags leave the existing slot alone,
// while an empty list is passed on and clears it.
QCoro::Task<EntitySaveResult> AppManager::saveEntityThenTags(
    Entity entity, std::optional<std::vector<std::string>> tags) {
  // Copied first, because the entity is moved into updateEntity and the id is needed again for the
  // tags.
  const std::string id = entity.id();
  auto saving = updateEntity(std::move(entity), true);
  // The save waits for the server, so the tags are not touched unless it succeeds. entityFailed
  // also covers an accepted entity whose id could not be added to the account, as updateEntity
  // returns false for that too.
  if (!co_await std::move(saving)) co_return EntitySaveResult::entityFailed;
  if (!tags) co_return EntitySaveResult::saved;
  auto tagging = setTagsForEntity(id, std::move(*tags));
  // The entity is not rolled back when the tags fail, so the caller can retry the tags alone.
  if (!co_await std::move(tagging)) co_return EntitySaveResult::tagsFailed;
  co_return EntitySaveResult::saved;
}

QCoro::Task<bool> AppManager::updateManualUserLocation(LocationModelPtr location) {
  const auto user = m_user.value();
  // A manual location is refused while the system timezone is in use, and also when there is no
  // user or the pointer is null. Nothing has been changed at that point.
  if (m_useSystemTimezone.value() || !user || !location) co_return false;
  // Works on a copy of the user, so m_user changes through updateUser alone, which also handles
  // the cache, the server write and the revert.
  const Entity moved = user->copyWith({.userLocation = std::move(location)});
  auto updated = updateUser(moved);
  co_return co_await std::move(updated);
}

}  // namespace meridale
