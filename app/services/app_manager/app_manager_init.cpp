// The store's start-up: the cache first, then the signed-in user's cloud state.

#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/app_manager_log.h"
#include "app/services/usage/rating_prompt.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/errors.h"
#include "packages/tamsel/with_timeout.h"
#include "packages/tamsel_ui/action_guard.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/auth_service.h"

namespace meridale {

using namespace app_manager_log;

namespace {

using Json = nlohmann::ordered_json;

// Brings the store up in two steps: what the cache holds for the stored uid is shown first, then
// the signed-in user's cloud listeners take over. A failed cache read turns the second step into a
// forced wait for the first user, account and entities results. That wait is bounded, and when it
// runs out a cached user and account are enough to go on. If authentication yields no user while a
// uid is stored, the store enters a session restore and keeps that uid. Completers carry the first
// results from the listeners to the waiting start-up, and a generation number tells one forced
// start from the next.
constexpr const char* kSessionRestoreWarning =
    "Firebase settled with no user but a cached session exists; entering session-restore "
    "reconciliation instead of signing out.";
constexpr const char* kUserNeverArrivedWarning =
    "No authenticated user arrived in time; continuing as a session restore of the cached "
    "uid.";
constexpr const char* kFirstResultsLateWarning =
    "The server's first results did not arrive in time; continuing without them.";
constexpr const char* kOtherUsersCacheWarning =
    "The signed-in user is not the cached one; dropping the cached session.";

void logCacheError(std::string_view message, const std::exception& error) {
  VellLogger::error<AppManager>(
      message,
      {.error = LogError(error), .stackTrace = StackTrace::current(), .method = "_initFromCache"});
}

// Whether all three first results succeeded; waits for every one of them.
QCoro::Task<bool> allSucceeded(FirstResult user, FirstResult account, FirstResult entities) {
  // Awaiting in turn costs no more time than the slowest result. A failure is noted and the loop
  // goes on: if the account fails at once and the entities arrive later, the answer is false, but
  // only after the entities are in.
  bool succeeded = true;
  for (FirstResult* result : {&user, &account, &entities}) {
    try {
      co_await result->future();
    } catch (...) {
      succeeded = false;
    }
  }
  co_return succeeded;
}

}  // namespace

QCoro::Task<bool> AppManager::init(bool forceAwaitServer) {
  info("init", "Initializing...",
       Json{{"forceAwaitServer", forceAwaitServer}, {"cacheOnly", false}});
  m_initInProgress = true;
  // Records what the caller asked for; _doInit may raise its own copy to true later without
  // changing this field.
  m_forcedServerWait = forceAwaitServer;
  bool usable = false;
  try {
    // The flag has to drop on both ways out, so an exception clears it before being passed on.
    usable = co_await _doInit(forceAwaitServer);
  } catch (...) {
    m_initInProgress = false;
    throw;
  }
  m_initInProgress = false;
  co_return usable;
}

QCoro::Task<bool> AppManager::_doInit(bool forceAwaitServer) {
  if (!m_crashReportUserReaction) startCrashReportUserReaction();
  co_await _initializeSystemTimezone();
  // True means that a cache read failed. The cache can then not be relied on to fill the screen,
  // so the server's first results are awaited even if the caller did not ask for it.
  if (co_await _initFromCache()) forceAwaitServer = true;
  debug("_doInit", "Cache initialization completed",
        Json{{"forceAwaitServer", forceAwaitServer}, {"cacheOnly", false}});
  const bool reached = co_await _initFromServer(forceAwaitServer);
  // A recovery sign-out already asked for still counts: start-up performs it next.
  if (!reached && !m_recoverySignOutPending.value()) co_return false;
  {
    ActionGuard action("_AppManager._doInit");
    m_initialized = true;
  }
  info("_doInit", "Initialization complete");
  co_return true;
}

QCoro::Task<bool> AppManager::_initFromCache() {
  info("_initFromCache", "_initFromCache() started");
  // Binds the holders and the container that the reads below go through, so it has to come before
  // them.
  co_await bindCache();
  const auto storedUid = co_await VellStorage::instance().getString(kLastUidKey);
  const std::optional<std::string> uid =
      storedUid ? std::optional(storedUid->toStdString()) : std::nullopt;
  {
    ActionGuard action("_AppManager._initFromCache");
    m_uid = uid;
  }
  debug("_initFromCache", "Retrieved UID from cache: " + uid.value_or("null"));
  if (!uid) {
    info("_initFromCache", "UID is null, completing all completers");
    // With no stored uid there is nothing to load, so whoever waits on the first results is
    // released at once. A forced start-up that follows needs new completers for this reason.
    completeAccount(nullptr, "_initFromCache");
    completeUser(nullptr, "_initFromCache");
    completeEntities(nullptr, "_initFromCache");
    {
      ActionGuard action("_AppManager._initFromCache");
      // Set before the server step has run, because a store without a stored uid has no cached
      // state to wait for.
      m_initialized = true;
    }
    info("_initFromCache", "_initFromCache() completed (UID null)");
    co_return false;
  }

  // Each of the three reads has its own try block, so a broken account still lets the user and the
  // entities load; one failure is enough to make the result true.
  bool failed = false;
  std::optional<Entity> user;
  std::optional<Account> account;
  std::optional<std::vector<Entity>> entities;
  try {
    if (co_await m_userHolder->exists()) {
      if (auto stored = co_await m_userHolder->get()) user.emplace(std::move(*stored));
    }
  } catch (const std::exception& error) {
    logCacheError("Error loading user from cache", error);
    failed = true;
  }
  try {
    if (co_await m_accountHolder->exists()) {
      if (auto stored = co_await m_accountHolder->get()) account.emplace(std::move(*stored));
    }
  } catch (const std::exception& error) {
    logCacheError("Error loading account from cache", error);
    failed = true;
  }
  try {
    auto values = co_await m_entitiesContainer->getValues();
    // An empty container leaves the field unset, as it cannot be told apart from a cache that was
    // never filled.
    if (!values.empty()) entities.emplace(std::move(values));
  } catch (const std::exception& error) {
    logCacheError("Error loading entities from cache", error);
    failed = true;
  }
  // A cache written for another user, or migrated from a version that kept no owner, is
  // not this user's to show.
  if (user && user->id() != *uid) {
    warning("_initFromCache", "Dropping a cached user that belongs to another uid.",
            Json{{"cachedId", user->id()}, {"uid", *uid}});
    user.reset();
  }
  if (account && account->id() != *uid) {
    warning("_initFromCache", "Dropping a cached account that belongs to another uid.",
            Json{{"cachedId", account->id()}, {"uid", *uid}});
    account.reset();
  }
  {
    ActionGuard action("_AppManager._initFromCache");
    // The cache holds the user as the server sent it, so the photo adjustment is applied again on
    // each load, as _userSubscriberListener does for a snapshot.
    if (user) m_user = fixUserForPhotoSource(*user);
    if (account) m_account = SharedValue<Account>(std::move(*account));
    if (entities) m_unsortedEntities = SharedValue<std::vector<Entity>>(std::move(*entities));
  }
  info("_initFromCache", "_initFromCache() completed (UID exists)");
  co_return failed;
}

QCoro::Task<bool> AppManager::_initFromServer(bool forceAwaitServer) {
  info("_initFromServer", "_initFromServer() started",
       Json{{"forceAwaitServer", forceAwaitServer}});
  VellStorage& storage = VellStorage::instance();
  const auto storedUid = co_await storage.getString(kLastUidKey);
  const std::optional<std::string> cachedUid =
      storedUid ? std::optional(storedUid->toStdString()) : std::nullopt;
  const auto current = m_auth.currentUser();
  // Another user's cached state goes in the same change as the new uid, so no screen ever
  // shows it under the new user.
  const bool otherUsersCache = current && cachedUid && *cachedUid != current->uid;
  {
    ActionGuard action("_AppManager._initFromServer");
    // Becomes null when nobody is signed in; enterSessionRestore puts the cached uid back if there
    // is one.
    m_uid = current ? std::optional(current->uid) : std::nullopt;
    if (otherUsersCache) {
      m_user = std::nullopt;
      m_account = std::nullopt;
      m_unsortedEntities = std::nullopt;
      m_sessionRestorePending = false;
      m_sessionRestoreFailed = false;
    }
  }
  if (!current) {
    // Only a stored uid makes this a restore. Without one the store simply starts signed out, and
    // the start-up succeeds either way.
    if (cachedUid) enterSessionRestore(kSessionRestoreWarning, *cachedUid);
    completeAccount(nullptr, "_initFromServer");
    completeUser(nullptr, "_initFromServer");
    completeEntities(nullptr, "_initFromServer");
    co_return true;
  }

  const std::string uid = current->uid;
  // The old cache is emptied before the new uid is stored. If the app stopped between the two
  // steps the other way round, the next start would find matching uids and load the previous
  // user's entities, which _initFromCache does not check for an owner.
  if (otherUsersCache) co_await forgetCachedSession(*cachedUid, uid);
  co_await storage.setString(kLastUidKey, QString::fromStdString(uid));
  if (forceAwaitServer) {
    debug("_initFromServer", "Recreating completers for forceAwaitServer");
    // A late waiter from an earlier start compares this number and gives up when it has changed.
    ++m_generation;
    // The present completers may already be completed, for instance by the null-uid path of
    // _initFromCache, and would end the wait at once. They are renewed before the listeners start,
    // so that the first snapshots complete the new ones.
    renewFirstResults();
  }

  info("_initFromServer", "Waiting for user authentication");
  if (!co_await awaitSignedInUser()) {
    enterSessionRestore(kUserNeverArrivedWarning, uid);
    completeAccount(nullptr, "_initFromServer");
    completeUser(nullptr, "_initFromServer");
    completeEntities(nullptr, "_initFromServer");
    co_return true;
  }
  info("_initFromServer", "User authenticated");

  info("_initFromServer", "About to listen to document changes");
  _listenToDocumentChanges(uid);
  info("_initFromServer", "Listening to document changes completed");

  if (forceAwaitServer) {
    info("_initFromServer", "Waiting for user, account, and entities to be initialized");
    // False ends the start-up here, before the rating triggers are registered.
    if (!co_await awaitFirstResults()) co_return false;
  }
  info("_initFromServer", "_initFromServer() completed");
  co_await _registerTriggers();
  co_return true;
}

QCoro::Task<bool> AppManager::awaitSignedInUser() {
  Completer<void> arrived;
  m_authSubscription =
      m_auth.subscribeAuthState(this, [arrived](const std::optional<AuthUser>& user) mutable {
        // The auth state may report a user more than once before the subscription is dropped, and
        // a completer can be completed only once.
        if (user && !arrived.isCompleted()) arrived.complete();
      });
  bool signedIn = true;
  // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
  auto bounded = withTimeout(arrived.future(), kServerWaitTimeout, m_timers);
  try {
    co_await std::move(bounded);
  } catch (const TimeoutError&) {
    // Running out of time is an answer, not an error: the caller turns it into a session restore.
    signedIn = false;
  }
  // Reached with or without a user, so the subscription does not outlive the wait.
  QObject::disconnect(m_authSubscription);
  m_authSubscription = {};
  co_return signedIn;
}

QCoro::Task<bool> AppManager::awaitFirstResults() {
  // Copies keep this wait, and the late one started below, on the same three results even if the
  // members are renewed meanwhile.
  const FirstResult user = m_userCompleter;
  const FirstResult account = m_accountCompleter;
  const FirstResult entities = m_entitiesCompleter;
  // Three outcomes: true when all arrived, false when one failed in time, empty when the time ran
  // out. Only the empty case looks at the cache; a failure in time ends the start-up even with a
  // cached account and user.
  std::optional<bool> succeeded;
  auto bounded = withTimeout(allSucceeded(user, account, entities), kServerWaitTimeout, m_timers);
  try {
    succeeded = co_await std::move(bounded);
  } catch (const TimeoutError&) {
  }
  if (succeeded) {
    if (*succeeded) info("_initFromServer", "User, account, and entities initialized");
    co_return *succeeded;
  }
  // No answer in time (offline, or a revoked session): a cached account and user are enough
  // to start on while the listeners keep trying.
  const bool cacheUsable = m_account.value().hasValue() && m_user.value().hasValue();
  warning("_initFromServer", kFirstResultsLateWarning, Json{{"cacheUsable", cacheUsable}});
  // The flag is raised only when there is nothing to show, and settleLateFirstResults lowers it
  // once the results do arrive.
  if (!cacheUsable) {
    ActionGuard action("_AppManager._initFromServer");
    m_serverUnreachableAtStart = true;
  }
  startDetached(settleLateFirstResults(user, account, entities));
  co_return cacheUsable;
}

QCoro::Task<> AppManager::settleLateFirstResults(FirstResult user, FirstResult account,
                                                 FirstResult entities) {
  // Taken before the first suspension, because the store may be destroyed while the results are
  // outstanding. It is tested before m_generation, which is a member and could not be read on a
  // destroyed store.
  const QPointer<AppManager> self(this);
  const int generation = m_generation;
  const bool succeeded = co_await allSucceeded(user, account, entities);
  // A disposed store, or one that started over, is no longer waiting for these.
  if (!self || m_generation != generation || !succeeded) co_return;
  ActionGuard action("_AppManager._initFromServer");
  m_initialized = true;
  m_serverUnreachableAtStart = false;
}

// Takes its uids by reference, so the caller has to await it directly and keep both strings alive
// until it ends.
QCoro::Task<> AppManager::forgetCachedSession(const std::string& cachedUid,
                                              const std::string& uid) {
  warning("_initFromServer", kOtherUsersCacheWarning, Json{{"cachedUid", cachedUid}, {"uid", uid}});
  co_await bindCache();
  co_await m_accountHolder->remove();
  co_await m_userHolder->remove();
  co_await m_entitiesContainer->clear();
}

void AppManager::enterSessionRestore(const char* message, const std::string& cachedUid) {
  warning("_initFromServer", message, Json{{"cachedUid", cachedUid}});
  {
    ActionGuard action("_AppManager._initFromServer");
    // Uid and pending flag change in one action, before the reconciliation starts and can look at
    // them.
    m_uid = cachedUid;
    m_sessionRestorePending = true;
  }
  _beginSessionRestoreReconciliation();
}

QCoro::Task<> AppManager::_registerTriggers() {
  info("_registerTriggers", "Registering triggers");
  // Earlier triggers go first, so a second start-up does not leave two sets registered. If the
  // registration below fails, none are left.
  removeRatingTriggers();
  try {
    m_removeRatingTriggers = registerRatingTriggers();
  } catch (const BadStateError&) {
    debug("_registerTriggers",
          "No usage-event recorder; the rating triggers wait for the next start.");
  }
  co_return;
}

}  // namespace meridale
