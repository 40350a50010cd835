/*
 * Holds the central state of the app store: derived values, first-result completions, the cache
 * binding, and local writes that a server refusal can revert. Screens read computed values built
 * on a few observables, so a change to the stored user, account or entities carries through to
 * them. Each cloud result ends a wait through `completeFirstResult`, and disposal or destruction
 * fails the waits still open so that no coroutine hangs. Writes go through `_syncLocalWrite`,
 * which pairs the server's answer with a revert of the local copy. Coroutines may outlive the
 * store, so their callbacks hold it by a guarded pointer.
 */
#include "app/services/app_manager/app_manager.h"
#include "packages/tamsel/detached_task.h"

#include <sstream>
#include <string_view>
#include <unordered_map>

#include "app/services/crash_reporting/crash_reporting_setup.h"
#include "app/services/device_timezone/device_timezone.h"
#include "app/services/write_ledger/local_write_sync.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/action_guard.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

std::string errorText(const std::exception_ptr& error) {
  // No error gives an empty text. A stored exception can only be inspected by rethrowing it, and
  // one that is not a `std::exception` has no message to read.
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The messages of one first-result completion, in the order they can be logged.
struct CompletionMessages {
  const char* called;
  const char* alreadyCompleted;
  const char* success;
  const char* failure;
};

constexpr CompletionMessages kUserMessages{
    "completeUser() called", "User completer already completed, skipping",
    "Completing user completer successfully", "Completing user completer with exception"};
constexpr CompletionMessages kAccountMessages{
    "completeAccount() called", "Account completer already completed, skipping",
    "Completing account completer successfully", "Completing account completer with exception"};
constexpr CompletionMessages kEntitiesMessages{
    "completeEntities() called", "Entities completer already completed, skipping",
    "Completing entities completer successfully", "Completing entities completer with exception"};

const CompletionMessages& messagesOf(const char* which) {
  // Compared as text, since `==` on two `const char*` would compare addresses. Any name other than
  // "user" and "account" gets the entities' messages.
  const std::string_view name(which);
  if (name == "user") return kUserMessages;
  if (name == "account") return kAccountMessages;
  return kEntitiesMessages;
}

template <class T>
std::string describe(const std::optional<T>& value) {
  return value ? value->toJson().dump() : "null";
}

constexpr const char* kFirstResultAbandoned =
    "The account store started over or closed before this first result arrived.";

const char* describe(bool value) { return value ? "true" : "false"; }

}  // namespace

Entity fixUserForPhotoSource(const Entity& user) {
  // Only a user with a picture address and another source is copied; without an address, or with
  // `custom` already set, the entity comes back unchanged.
  if (user.photoUrl() && user.photoSource() != PhotoSource::custom)
    return user.copyWith({.photoSource = PhotoSource::custom});
  return user;
}

AppManager::AppManager(AuthService& auth, DocumentStore& documents, ServiceLocator& locator,
                       Options options)
    : m_auth(auth),
      m_documents(documents),
      m_locator(locator),
      m_timers(options.timers ? *options.timers : TimerSource::qt()),
      m_settings(options.settings),
      m_refreshHomeWidgets(std::move(options.refreshHomeWidgets)),
      m_userShown([this]() -> SharedValue<Entity> {
        const SharedValue<Entity> stored = m_user.value();
        const bool useDeviceZone = m_useSystemTimezone.value();
        const auto deviceZone = m_autoDetectedTimezone.value();
        if (!stored) return std::nullopt;
        return effectiveUserForDeviceTimezone(*stored, useDeviceZone, deviceZone);
      }),
      m_hasUser([this] { return m_user.value().hasValue(); }),
      m_hasAccount([this] { return m_account.value().hasValue(); }),
      m_onboarded(
          [this] { return m_initialized.value() && m_hasUser.value() && m_hasAccount.value(); }),
      m_notOnboarded([this] {
        // This is not the negation of `m_onboarded`: until `m_initialized` is true, both are
        // false.
        return m_initialized.value() && (!m_hasUser.value() || !m_hasAccount.value());
      }),
      m_syncing([this] {
        return m_syncingUser.value() || m_syncingAccount.value() || m_syncingEntities.value();
      }),
      m_isAuthenticated([this] { return m_uid.value().has_value(); }),
      m_entities([this] {
        const auto unsorted = m_unsortedEntities.value();
        const auto account = m_account.value();
        std::vector<Entity> ordered;
        // The result is an empty list and not an empty value, because `entities()` dereferences it
        // without a check.
        if (!unsorted || !account) return SharedValue<std::vector<Entity>>(std::move(ordered));
        // The first entity of each id, so that the walk stays linear in long card lists.
        std::unordered_map<std::string_view, const Entity*> byId;
        // The map points into the list that `unsorted` holds, so that local must stay alive until
        // the walk below has copied the entities.
        for (const Entity& e : *unsorted) byId.try_emplace(e.id(), &e);
        for (const std::string& id : account->entityIds()) {
          const auto found = byId.find(id);
          // With card order c, x, a and entities a, b, c, the result is c, a: an id without an
          // entity is skipped, and an entity the account does not list is left out.
          if (found != byId.end()) ordered.push_back(*found->second);
        }
        return SharedValue<std::vector<Entity>>(std::move(ordered));
      }) {}

AppManager::~AppManager() {
  // Raised before the waits are failed, so a coroutine resumed by that failure already finds a
  // newer generation.
  ++m_generation;
  abandonFirstResults();
  _detachTimezoneWatcher();
  QObject::disconnect(m_authSubscription);
  removeRatingTriggers();
}

void AppManager::removeRatingTriggers() {
  // The member is emptied before the call, so the destructor after a `dispose` finds nothing left
  // to remove.
  auto remove = std::exchange(m_removeRatingTriggers, {});
  if (!remove) return;
  // The destructor also comes through here, and an exception leaving a destructor would end the
  // program.
  try {
    remove();
  } catch (const std::exception&) {
    // The recorder went first (sign-out resets it) and took its listeners with it.
  }
}

bool AppManager::isAnonymous() const {
  const auto current = m_auth.currentUser();
  return current && current->isAnonymous;
}

std::string AppManager::toString() const {
  std::ostringstream out;
  out << "account: " << describe(account()) << ",\n"
      << "user: " << describe(user()) << ",\n"
      << "hasUser: " << describe(hasUser()) << ",\n"
      << "hasAccount: " << describe(hasAccount()) << ",\n"
      << "notOnboarded: " << describe(notOnboarded()) << ",\n"
      << "onboarded: " << describe(onboarded()) << ",\n"
      << "syncing: " << describe(syncing()) << ",\n"
      << "isAuthenticated: " << describe(isAuthenticated()) << ",\n"
      << "entities: [";
  const auto shown = entities();
  for (std::size_t i = 0; i < shown.size(); ++i) out << (i ? ", " : "") << shown[i].toJson().dump();
  out << "]";
  return out.str();
}

void AppManager::completeUser(std::exception_ptr error, const std::string& method) {
  completeFirstResult(m_userCompleter, m_syncingUser, "user", error, method);
}

void AppManager::completeAccount(std::exception_ptr error, const std::string& method) {
  completeFirstResult(m_accountCompleter, m_syncingAccount, "account", error, method);
}

void AppManager::completeEntities(std::exception_ptr error, const std::string& method) {
  completeFirstResult(m_entitiesCompleter, m_syncingEntities, "entities", error, method);
}

void AppManager::completeFirstResult(FirstResult& completion, Observable<bool>& syncing,
                                     const char* which, std::exception_ptr error,
                                     const std::string& method) {
  const CompletionMessages& messages = messagesOf(which);
  VellLogger::debug<AppManager>(
      messages.called, {.data = Json{{"method", method.empty() ? Json() : Json(method)},
                                     {"exception", error ? Json(errorText(error)) : Json()},
                                     {"isCompleted", completion.isCompleted()},
                                     {"debugLabel", nullptr}},
                        .method = method});
  // Lowered before the completion is looked at: a resumed waiter already sees the flag down, and a
  // call after the first result still ends the syncing state.
  syncing = false;
  if (completion.isCompleted()) {
    VellLogger::debug<AppManager>(messages.alreadyCompleted, {.method = method});
    return;
  }
  // A copy: a waiter resumed by the completion may replace the store's completer.
  FirstResult running = completion;
  if (!error) {
    VellLogger::debug<AppManager>(messages.success, {.method = method});
    running.complete();
    return;
  }
  VellLogger::error<AppManager>(messages.failure,
                                {.error = LogError(errorText(error)), .method = method});
  running.completeError(error);
}

void AppManager::abandonFirstResults() {
  for (FirstResult* result : {&m_userCompleter, &m_accountCompleter, &m_entitiesCompleter}) {
    if (result->isCompleted()) continue;
    // A copy: a waiter resumed by the failure may replace the store's completer.
    FirstResult abandoned = *result;
    // The copy shares its state with the store's completer, so failing it wakes the coroutines
    // that wait on the original.
    abandoned.completeError(std::make_exception_ptr(BadStateError(kFirstResultAbandoned)));
  }
}

void AppManager::renewFirstResults() {
  // The old completers must fail before they are replaced. Afterwards the store no longer refers
  // to them, and their waiters would stay suspended.
  abandonFirstResults();
  m_userCompleter = FirstResult();
  m_accountCompleter = FirstResult();
  m_entitiesCompleter = FirstResult();
}

void AppManager::startCrashReportUserReaction() {
  // Only the uid goes into reports, so the uid alone decides the reported user.
  const auto report = [](const std::optional<std::string>& uid) {
    std::optional<AuthUser> user;
    if (uid) user.emplace().uid = *uid;
    setCrashUser(user);
  };
  // The present uid is reported directly, and the reaction uses the same function for later
  // values. Without a uid the crash user is set to none.
  report(m_uid.value());
  m_crashReportUserReaction = std::make_unique<Reaction<std::optional<std::string>>>(
      [this] { return m_uid.value(); }, report);
}

AppManager::AccountHolder& AppManager::accountHolder() {
  // Looked up on first use, so a revert can reach the cached account even when `bindCache` has not
  // run.
  if (!m_accountHolder) {
    m_accountHolder = &VellStorage::instance().jsonItemHolder<Account>(
        "account", &Account::fromJson, [](const Account& a) { return a.toJson(); });
  }
  return *m_accountHolder;
}

QCoro::Task<> AppManager::bindCache() {
  VellStorage& storage = VellStorage::instance();
  // Called for its effect: it fills `m_accountHolder`.
  accountHolder();
  m_entitiesContainer = co_await storage.jsonContainer<Entity>(
      "entities", &Entity::fromJson, [](const Entity& e) { return QString::fromStdString(e.id()); },
      [](const Entity& e) { return e.toJson(); });
  m_userHolder = &storage.jsonItemHolder<Entity>("user", &Entity::fromJson,
                                                 [](const Entity& e) { return e.toJson(); });
}

QCoro::Task<ServerWriteOutcome> AppManager::_syncLocalWrite(
    std::string label, RevertLocalCopy revert, int mark, QCoro::Task<> write, bool waitForServer,
    std::string key, std::chrono::milliseconds serverTimeout) {
  // The pointer turns null when the store is destroyed, so a refusal arriving after that emits no
  // signal.
  QPointer<AppManager> self(this);
  auto onBackgroundRevert = [self](const std::string& reverted) {
    if (self) emit self->backgroundWriteReverted(QString::fromStdString(reverted));
  };
  // Offline no verdict can come before the time-out, so the caller goes on at once, as after
  // an unanswered wait; the write waits in the queue and a later refusal still reverts.
  const bool wait = waitForServer && m_documents.online();
  // Logged only when a wait was asked for and dropped. It has to come before `label` is moved into
  // the local write below.
  if (waitForServer && !wait)
    VellLogger::warning<AppManager>(kOfflineWriteMessage,
                                    {.data = nlohmann::ordered_json{{"write", label}}});
  // Named, not temporaries of the co_await: g++ 12 destroys such temporaries twice.
  LocalWrite local{std::move(label), std::move(key), mark, std::move(revert)};
  auto synced = syncLocalWrite(m_ledger, std::move(local), std::move(write), wait, serverTimeout,
                               m_timers, std::move(onBackgroundRevert));
  co_return co_await std::move(synced);
}

QCoro::Task<bool> AppManager::_boundedAccountFieldWrite(std::string label,
                                                        std::optional<Account> previousAccount,
                                                        int mark, QCoro::Task<> write) {
  QPointer<AppManager> self(this);
  // Puts back the account from before the write, first in the store and then in the cache. When
  // there was none, the store's account is cleared and the cached copy removed.
  RevertLocalCopy revert = [self, previousAccount]() -> QCoro::Task<> {
    // A store disposed meanwhile has no local copy left to put back.
    if (!self) co_return;
    {
      // The guard's block ends before the cache is awaited, so the guard is not held across a
      // suspension.
      ActionGuard action("_AppManager._boundedAccountFieldWrite");
      self->m_account = SharedValue<Account>(previousAccount);
    }
    // Fetched before the awaits, so nothing after them touches `self`, which may be gone by then.
    AccountHolder& holder = self->accountHolder();
    if (previousAccount)
      co_await holder.set(*previousAccount);
    else
      co_await holder.remove();
  };
  // The wait is always asked for here, though an offline store still turns it into an immediate
  // return.
  auto synced = _syncLocalWrite(std::move(label), std::move(revert), mark, std::move(write), true,
                                std::string(kAccountWriteKey));
  const ServerWriteOutcome outcome = co_await std::move(synced);
  // A pending write counts as success as well as a confirmed one. If the server refuses it later,
  // the revert above still runs.
  co_return outcome != ServerWriteOutcome::rejected;
}

QCoro::Task<> AppManager::dispose() {
  // The sources of new events are stopped first and the state is cleared after that, so no
  // listener can fill it again in between.
  cancelSessionRestore();
  _detachTimezoneWatcher();
  QObject::disconnect(m_authSubscription);
  m_authSubscription = {};
  m_userSubscription.remove();
  m_accountSubscription.remove();
  m_entitiesSubscription.remove();
  m_metaSubscription.remove();
  removeRatingTriggers();
  m_crashReportUserReaction.reset();
  ++m_generation;
  {
    // The values change together inside one guarded block, which closes before any waiter is
    // resumed.
    ActionGuard action("_AppManager.dispose");
    m_autoDetectedTimezone = nullptr;
    m_autoDetectedTimezoneFailure = std::nullopt;
    m_initialized = false;
    m_account = std::nullopt;
    m_user = std::nullopt;
  }
  // Comes after the clearing and the new generation, so coroutines woken by the failure find the
  // store already reset.
  renewFirstResults();
  // Nothing is awaited in this body, and a QCoro task starts running at the call, so all the work
  // is done when the call returns.
  co_return;
}

}  // namespace meridale
