// The store's four cloud listeners: the user's own entity, the account, the entities shared
// with the user and the "meta" document. Their snapshots are the cloud side of the store.

#include <map>
#include <set>

#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/app_manager_log.h"
#include "app/services/tag_slot_pruner/tag_slot_pruner.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel_ui/action_guard.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store.h"

namespace meridale {

using namespace app_manager_log;

namespace {

using Json = nlohmann::ordered_json;

// Turns cloud snapshots into store state and cache content. Each start-up replaces the four
// listeners as a set; the user, account and entities handlers decode a snapshot, update the field
// if it differs, complete the first result that start-up may be waiting for, and only then write
// to the cache. An absent or malformed account goes to a separate routine that rebuilds it from
// the local copy, leaves it to setup or signs the user out. The handlers that suspend hold a
// guarded pointer, since the store can be destroyed while they wait.
constexpr const char* kUserAction = "_AppManager._userSubscriberListener";
constexpr const char* kAccountAction = "_AppManager._accountSubscriberListener";
constexpr const char* kEntitiesAction = "_AppManager._entitiesSubscriberListener";
constexpr const char* kMetaMethod = "_metaSubscriberListener";

// Bounds how long an account repair waits for the server; the first account result is held back
// for that time.
constexpr std::chrono::seconds kRepairTimeout{4};

constexpr const char* kUnreadableEntity = "[streamEntities] Skipped an entity that cannot be read.";
constexpr const char* kUnreadableAccountIds = "Skipped account ids that are not texts.";

constexpr const char* kAccountAbsentAndNoCache = "Account absent and no cached account.";
constexpr const char* kAccountMalformedAndNoCache = "Account doc malformed and no cached account.";

void logError(std::string_view method, std::string_view message, const std::exception& error,
              std::optional<Json> data = {}) {
  VellLogger::error<AppManager>(message, {.error = LogError(error),
                                          .stackTrace = StackTrace::current(),
                                          .data = std::move(data),
                                          .method = method});
}

bool hasData(const DocumentSnapshot& snapshot) {
  // An existing document with no fields counts as absent, just like a missing one.
  return snapshot.exists && snapshot.data.is_object() && !snapshot.data.empty();
}

// The document's "id" when it is a text equal to `uid`; otherwise what was found (or null).
std::optional<Json> mismatchedId(const Json& data, const std::string& uid) {
  // An empty optional means the id is right, while a JSON null inside it means the field is
  // missing. For uid "a", the id "a" gives nothing, the id "b" gives "b", and no id gives null.
  const auto id = data.find("id");
  if (id != data.end() && id->is_string() && *id == uid) return std::nullopt;
  return id == data.end() ? Json() : *id;
}

// A snapshot that the server confirmed; one from the cache says nothing about the server.
bool confirmedByServer(const SnapshotMetadata& metadata) {
  return !metadata.hasPendingWrites && !metadata.isFromCache;
}

// A version field: a text, or none when absent; anything else is an error.
std::optional<std::string> versionOf(const Json& data, const char* field) {
  const auto value = data.find(field);
  if (value == data.end() || value->is_null()) return std::nullopt;
  if (!value->is_string())
    throw std::invalid_argument(std::string("\"") + field + "\" is not a text");
  return value->get<std::string>();
}

// Runs the pruner to its end even when the store goes first.
QCoro::Task<> runPruner(std::shared_ptr<TagSlotPruner> pruner, Account account, std::string uid) {
  // The coroutine owns its arguments, so the shared pointer keeps the pruner alive although nobody
  // awaits the task.
  co_await pruner->prune(std::move(account), std::move(uid));
}

}  // namespace

void AppManager::_listenToDocumentChanges(const std::string& uid) {
  // A second start-up on this store would otherwise leave the first one's listeners running.
  cancelDocumentListeners();
  // The handlers can be called after the store is gone, so they test this pointer instead of using
  // this. The uid is captured by value for the same reason, as the parameter is only a reference.
  const QPointer<AppManager> self(this);
  // Builds an error handler that logs first and then fails the matching first result, so a
  // start-up waiting on it gets an answer before its time runs out.
  const auto failWith = [](const char* message, auto complete) {
    return [message, complete](const DocumentStoreError& error) {
      logError("_listenToDocumentChanges", message, error);
      complete(std::make_exception_ptr(error));
    };
  };
  try {
    m_userSubscription = m_documents.listen(
        "entities", uid,
        [self, uid](const DocumentSnapshot& snapshot) {
          if (self) startDetached(self->_userSubscriberListener(snapshot, uid));
        },
        failWith("Error from user subscription", [self](std::exception_ptr e) {
          if (self) self->completeUser(e, "_userSubscriberListener");
        }));
    m_accountSubscription = m_documents.listen(
        "accounts", uid,
        [self, uid](const DocumentSnapshot& snapshot) {
          if (self) startDetached(self->_accountSubscriberListener(snapshot, uid));
        },
        failWith("Error from account subscription.", [self](std::exception_ptr e) {
          if (self) self->completeAccount(e, "_accountSubscriberListener");
        }));
    DocumentQuery shared("entities");
    // The user's own entity is left out, because the first listener already delivers it into
    // m_user.
    shared.whereArrayContains("users", uid).whereNotEqual("id", uid);
    m_entitiesSubscription = m_documents.listenQuery(
        std::move(shared),
        [self](const QuerySnapshot& snapshot) {
          if (self) startDetached(self->_entitiesSubscriberListener(snapshot));
        },
        failWith("Error from entities subscription", [self](std::exception_ptr e) {
          if (self) self->completeEntities(e, "_entitiesSubscriberListener");
        }));
    m_metaSubscription = m_documents.listen(
        "meta", "meta",
        [self](const DocumentSnapshot& snapshot) {
          // Runs without suspending, so it is called directly. Start-up does not wait for this
          // document, so its error handler only logs.
          if (self) self->_metaSubscriberListener(snapshot);
        },
        [](const DocumentStoreError& error) {
          logError(kMetaMethod, "Error from meta subscription", error);
        });
  } catch (const DocumentStoreError& error) {
    // Only a uid the cloud cannot address gets here; the forced start-up must not wait on it.
    logError("_listenToDocumentChanges", "Could not listen to the user's documents.", error);
    const auto failure = std::make_exception_ptr(error);
    completeUser(failure, "_listenToDocumentChanges");
    completeAccount(failure, "_listenToDocumentChanges");
    completeEntities(failure, "_listenToDocumentChanges");
  }
}

void AppManager::cancelDocumentListeners() {
  // Also called on the first start-up, before any of the subscriptions has been made.
  m_userSubscription.remove();
  m_accountSubscription.remove();
  m_entitiesSubscription.remove();
  m_metaSubscription.remove();
}

QCoro::Task<> AppManager::_userSubscriberListener(DocumentSnapshot snapshot, std::string uid) {
  constexpr const char* method = "_userSubscriberListener";
  const QPointer<AppManager> self(this);
  {
    ActionGuard action(kUserAction);
    m_syncingUser = true;
  }
  try {
    if (!hasData(snapshot)) {
      warning(method, "User data from server is null. Relying on cached user if exists");
      // No data is still an answer, so the first result succeeds and the user loaded from the
      // cache stays in place.
      completeUser(nullptr, method);
      co_return;
    }
    if (const auto found = mismatchedId(snapshot.data, uid)) {
      warning(method, "User doc malformed (id missing or mismatched); keeping cached user.",
              Json{{"docId", *found}, {"uid", uid}});
      completeUser(nullptr, method);
      co_return;
    }
    const Entity decoded = Entity::fromJson(snapshot.data);
    // Marked only for a confirmed state; a cached snapshot, or one with local writes outstanding,
    // would say nothing about what the server holds.
    if (confirmedByServer(snapshot.metadata)) m_ledger->mark(kUserWriteKey);
    // `_user` holds the adjusted form, so the adjusted form is what tells a change.
    const Entity shown = fixUserForPhotoSource(decoded);
    const bool changed = m_user.value() != SharedValue<Entity>(shown);
    if (changed) {
      ActionGuard action(kUserAction);
      m_user = SharedValue<Entity>(shown);
    }
    // Completed before the cache write, so start-up does not wait for storage. This runs for each
    // accepted snapshot, not just the first, so completing again has to be harmless.
    completeUser(nullptr, method);
    if (!changed) co_return;
    if (!m_userHolder) co_await bindCache();
    // The decoded form is stored, not the adjusted one in m_user, because _initFromCache makes the
    // adjustment itself when it loads.
    if (self) co_await m_userHolder->set(decoded);
  } catch (const std::exception& error) {
    if (!self) co_return;
    logError(method, "Error in user subscriber listener", error, snapshot.data);
    // An unreadable user does not fail the start-up, unlike the account, whose handler passes its
    // exception on.
    completeUser(nullptr, method);
  }
}

// The account is already known to be absent when this is asked, so a missing user is what marks
// the setup as unfinished. An anonymous session that does have a user is not covered and is signed
// out.
bool AppManager::_isInterruptedOnboarding() const { return isAnonymous() && !m_user.value(); }

QCoro::Task<> AppManager::_accountSubscriberListener(DocumentSnapshot snapshot, std::string uid) {
  constexpr const char* method = "_accountSubscriberListener";
  const QPointer<AppManager> self(this);
  try {
    debug(method, "Account data from server updated.");
    // Without the server's word an absent or broken document may just not be cached yet.
    const bool fromServer = !snapshot.metadata.isFromCache;
    // Only the cache flag decides here, which is looser than confirmedByServer: a server snapshot
    // with local writes outstanding can start a recovery but does not mark the ledger. On a cached
    // snapshot the handler leaves without completing, so start-up keeps waiting for the server.
    if (!hasData(snapshot)) {
      if (!fromServer) {
        debug(method, "Account data from the cache is null; waiting for the server.");
        co_return;
      }
      warning(method, "Account data from server is null.");
      co_await actOnUnusableAccount(UnusableAccount::missing, uid);
      co_return;
    }
    if (const auto found = mismatchedId(snapshot.data, uid)) {
      if (!fromServer) {
        debug(method, "Account data from the cache is malformed; waiting for the server.");
        co_return;
      }
      warning(method, "Account doc malformed (id missing or mismatched). Recovering.",
              Json{{"docId", *found}, {"uid", uid}});
      co_await actOnUnusableAccount(UnusableAccount::malformed, uid);
      co_return;
    }

    Json data = snapshot.data;
    data["id"] = snapshot.id;
    const Account decoded = Account::fromJson(data);
    // The count, not the lists: they may hold thousands of ids.
    if (const std::size_t skipped = Account::unreadableIds(data))
      reportUnreadableOnce(method, kUnreadableAccountIds,
                           snapshot.path() + ": " + std::to_string(skipped),
                           Json{{"id", snapshot.id}, {"skipped", skipped}});
    if (confirmedByServer(snapshot.metadata)) m_ledger->mark(kAccountWriteKey);
    // Detached, because the pruning is follow-up work and must not hold back the account's first
    // result.
    if (!decoded.orphanedTagSlots().empty())
      startDetached(runPruner(tagSlotPruner(), decoded, uid));
    const bool changed = m_account.value() != SharedValue<Account>(decoded);
    if (changed) {
      ActionGuard action(kAccountAction);
      m_account = SharedValue<Account>(decoded);
    }
    completeAccount(nullptr, method);
    // An unchanged account costs no cache write; without the check, each snapshot would store it
    // again.
    if (changed) co_await accountHolder().set(decoded);
  } catch (const std::exception& error) {
    if (!self) co_return;
    logError(method, "Error from account subscription", error);
    // Fails the first result, so a forced start-up stops here instead of going on with an account
    // it could not read.
    completeAccount(std::current_exception(), method);
  }
}

QCoro::Task<> AppManager::actOnUnusableAccount(UnusableAccount kind, std::string uid) {
  constexpr const char* method = "_accountSubscriberListener";
  const bool missing = kind == UnusableAccount::missing;
  // Deleting the account makes its document vanish too. Without this test the repair below would
  // write it back from the local copy.
  if (missing && m_accountBeingDeleted == uid) {
    debug(method, "Account doc deleted with the account; not recovering it.");
    completeAccount(nullptr, method);
    co_return;
  }
  // The local copy decides the outcome: with one the document is rebuilt, without one the session
  // either belongs to setup or has to end.
  const std::optional<Account> local = m_account.value().toOptional();
  if (!local) {
    if (_isInterruptedOnboarding()) {
      warning(method,
              missing ? "No account doc yet for an anonymous pre-setup session; leaving it to "
                        "/setup."
                      : "Malformed account doc for an anonymous pre-setup session; leaving it to "
                        "/setup.");
      completeAccount(nullptr, method);
      co_return;
    }
    warning(method, missing ? "Since account data from server is null & local account is null, "
                              "forcefully signing out."
                            : "Account malformed and no local cache; signing out.");
    // The waiting start-up is failed before the sign-out begins, so it is not held up by it.
    // _doInit then sees a failed result, and goes on only if a recovery sign-out is pending.
    completeAccount(std::make_exception_ptr(BadStateError(missing ? kAccountAbsentAndNoCache
                                                                  : kAccountMalformedAndNoCache)),
                    method);
    co_await _recoverySignOut();
    co_return;
  }

  if (missing) warning(method, "Recovering missing server account doc from local cache.");
  // Rebuilt through JSON so that the id can be set to the uid the document is stored under,
  // whatever the local copy carried.
  Json repaired = local->toJson();
  repaired["id"] = uid;
  const QPointer<AppManager> self(this);
  // Sends the whole document, as a missing one has no fields to merge with and a malformed one
  // should not keep its wrong fields.
  auto repairing = updateAccount(
      Account::fromJson(repaired),
      {.waitForServer = true, .serverTimeout = kRepairTimeout, .wholeDocument = true});
  const bool repairedOk = co_await std::move(repairing);
  if (!self) co_return;
  if (!repairedOk) {
    warning(method, missing
                        ? "Failed to recover missing account doc; will retry on next snapshot."
                        : "Failed to recover malformed account doc; will retry on next snapshot.");
  }
  // Succeeds even when the repair failed, since the local account is still there to work with.
  completeAccount(nullptr, method);
}

QCoro::Task<> AppManager::_recoverySignOut() { co_await _runOrDeferRecoverySignOut(); }

std::shared_ptr<TagSlotPruner> AppManager::tagSlotPruner() {
  // Created on first use and then kept, so later prunings share one pruner.
  if (!m_tagSlotPruner)
    m_tagSlotPruner = std::make_shared<TagSlotPruner>(m_documents, sharedAccountWriter());
  return m_tagSlotPruner;
}

QCoro::Task<> AppManager::_entitiesSubscriberListener(QuerySnapshot snapshot) {
  constexpr const char* method = "_entitiesSubscriberListener";
  const QPointer<AppManager> self(this);
  try {
    debug(method, "[streamEntities] updating entities...");
    std::vector<Entity> received;
    received.reserve(snapshot.docs.size());
    for (const DocumentSnapshot& document : snapshot.docs) {
      // Guarded one by one, so a single unreadable document does not lose the rest. A skipped one
      // is missing from the received list, and therefore also leaves the store and the cache.
      try {
        received.push_back(Entity::fromJson(document.data));
      } catch (const std::exception& error) {
        reportUnreadableOnce(method, kUnreadableEntity, document.path() + ": " + error.what(),
                             Json{{"id", document.id}, {"error", error.what()}});
      }
    }
    // Held from before the assignment below, because storeReceivedEntities needs the old list to
    // find what changed.
    const auto current = m_unsortedEntities.value();
    // An unset list never equals the received one, so an empty first result is still stored and
    // "none" replaces "not known yet". Order counts too: A, B becoming B, A updates the field,
    // though the cache step then finds nothing to write.
    if (current && *current == received) {
      debug(method, "[streamEntities] entities are the same. Skipping update.");
      completeEntities(nullptr, method);
      co_return;
    }
    {
      ActionGuard action(kEntitiesAction);
      m_unsortedEntities = SharedValue<std::vector<Entity>>(received);
    }
    completeEntities(nullptr, method);
    if (!m_entitiesContainer) co_await bindCache();
    if (!self) co_return;
    co_await storeReceivedEntities(std::move(received), current);
    debug(method, "[streamEntities] entities updated.");
  } catch (const std::exception& error) {
    if (!self) co_return;
    logError(method, "[streamEntities] Error updating entities", error);
    completeEntities(std::current_exception(), method);
  }
}

// Suppose the old list was A and B, the cache holds A, B and C, and A, a changed B and a new D
// arrive. C is removed, B and D are written, and A is left alone.
QCoro::Task<> AppManager::storeReceivedEntities(std::vector<Entity> received,
                                                SharedValue<std::vector<Entity>> previous) {
  // Leaves the cache holding exactly `received`, as clearing and refilling it would, but
  // writes only what changed: each write rewrites the whole preferences file.
  const QPointer<AppManager> self(this);
  // Compared field by field: serialising both sides of thousands of unchanged entities stalled
  // the first seconds after the first frame.
  std::map<std::string, const Entity*> before;
  // The pointers lead into the previous list, which this coroutine holds by value, so they stay
  // valid across the suspensions and while elements are moved out of the received list. For a
  // repeated id the first entity counts.
  if (previous)
    for (const Entity& entity : *previous) before.try_emplace(entity.id(), &entity);
  std::set<QString> wanted;
  for (const Entity& entity : received) wanted.insert(QString::fromStdString(entity.id()));
  const QStringList cached = co_await m_entitiesContainer->getDecodedKeys();
  const std::set<QString> cachedIds(cached.begin(), cached.end());
  for (const QString& id : cached) {
    if (wanted.count(id)) continue;
    // The container belongs to the store, so the store is tested again before each removal; the
    // one before may have outlasted it.
    if (!self) co_return;
    co_await m_entitiesContainer->remove(id);
  }
  std::vector<Entity> changed;
  for (Entity& entity : received) {
    const auto was = before.find(entity.id());
    // The id must also be in the cache: an entity equal to the old one but missing there, perhaps
    // after an earlier failed write, is written again.
    const bool same = was != before.end() && was->second->sameJsonAs(entity) &&
                      cachedIds.count(QString::fromStdString(entity.id()));
    if (!same) changed.push_back(std::move(entity));
  }
  // Skips the write altogether when only removals, or nothing at all, were needed.
  if (changed.empty() || !self) co_return;
  co_await m_entitiesContainer->addAll(std::move(changed));
}

void AppManager::reportUnreadableOnce(std::string_view method, std::string_view message,
                                      std::string key, const Json& data) {
  // The key holds the path and the detail, so the same problem is logged once while a new one is
  // logged again: a count of 3 repeated is silent, a change to 4 is not.
  if (!m_reportedUnreadable.insert(std::move(key)).second) return;
  warning(method, message, data);
}

void AppManager::_metaSubscriberListener(const DocumentSnapshot& snapshot) {
  // A missing or empty document keeps the versions already known, whereas a present document
  // without a field sets that version to none.
  if (!hasData(snapshot)) return;
  try {
    // Both fields are read before either is assigned, so a bad one changes nothing: with
    // "min_version" a text and "latest_version" a number, the second read throws and both old
    // values stay.
    const auto minVersion = versionOf(snapshot.data, "min_version");
    const auto latestVersion = versionOf(snapshot.data, "latest_version");
    ActionGuard action("_AppManager._metaSubscriberListener");
    m_minAppVersion = minVersion;
    m_latestAppVersion = latestVersion;
  } catch (const std::exception& error) {
    logError(kMetaMethod, "Error in meta subscriber listener", error, snapshot.data);
  }
}

}  // namespace meridale
