#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/services/account_writer/account_writer.h"
#include "app/services/app_manager/document_streams.h"
#include "app/services/app_manager/session_services.h"
#include "app/services/app_manager/shared_value.h"
#include "app/services/device_timezone/device_timezone_resolution.h"
#include "app/services/onboarding/account_existence.h"
#include "app/services/write_ledger/local_write_ledger.h"
#include "app/services/write_ledger/server_write.h"
#include "packages/core/account.h"
#include "packages/core/entity.h"
#include "packages/core/timezone_model.h"
#include "packages/local_timezone/resolved_local_timezone.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/timer_source.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/vell_storage/json_item_holder.h"
#include "packages/vell_storage/json_storage_container.h"
#include "platform/document_store/document_snapshot.h"

class QWidget;

namespace meridale {

class AuthService;
class Box;
class DocumentStore;
class LocaleController;
class LocalTimezoneEvent;
class ServiceLocator;
class SettingsBox;
struct AuthUser;
class TagSlotPruner;

/// The user's own entity as the store holds it: a picture address makes its picture source
/// `custom`.
Entity fixUserForPhotoSource(const Entity& user);

/// A first-result completion: success or an error, no value.
using FirstResult = Completer<void>;

/// How `AppManager::saveEntityThenTags` ended.
enum class EntitySaveResult {
  /// The entity and its tags were written.
  saved,
  /// The entity write, or adding its id to the account, was refused or failed.
  entityFailed,
  /// The entity was saved, its tags were not.
  tagsFailed,
};

/// The named options of `AppManager::updateAccount`.
struct UpdateAccountOptions {
  bool waitForServer = false;
  std::chrono::milliseconds serverTimeout = std::chrono::seconds(10);
  /// Sends the whole account, "entityIds" and "tags" included, for a repair of the document;
  /// otherwise only the changed fields go, and those two change only through the field
  /// writes, so another device's card is never lost.
  bool wholeDocument = false;
};

/// The named options of `AppManager::signOut`.
struct SignOutOptions {
  /// Also clears the "settings" box, except the window geometry, and returns the language to
  /// the system one (through the `LocaleController` above the sign-out's context).
  bool clearPreferences = false;
  /// Account deletion's step in place of the authentication sign-out; it runs first, and when
  /// it fails nothing is torn down.
  std::function<QCoro::Task<>()> onDeleteAccount;
};

struct AppManagerOptions {
  /// The clock of every time-out; null means Qt's timers.
  TimerSource* timers = nullptr;
  /// The open "settings" box, which holds the device time-zone option; null reads the option
  /// as off and does not store it.
  Box* settings = nullptr;
  /// Refreshes the home widgets with a label for the logs; null only logs, as this platform
  /// has no home widgets.
  std::function<QCoro::Task<>(std::string label)> refreshHomeWidgets;
};

/// The one source of truth for who is signed in and what they own: the uid, the user's own
/// entity, the account and the entities shared with the user. Screens observe its values and
/// change them only through its actions; it starts from the local cache, then the cloud.
class AppManager : public QObject {
  Q_OBJECT

 public:
  /// How long a forced start-up waits for the signed-in user and for the first results.
  static constexpr std::chrono::seconds kServerWaitTimeout{15};
  /// How long a cached session waits for the authentication service before the notice.
  static constexpr std::chrono::seconds kSessionRestoreWindow{15};
  /// The default time-out of a waited-for server write.
  static constexpr std::chrono::seconds kServerWriteTimeout{10};
  /// Logged when a write that would be waited for is not, as the cloud is out of reach.
  static constexpr const char* kOfflineWriteMessage =
      "Server is out of reach; proceeding on the local queue.";

  using Options = AppManagerOptions;

  AppManager(AuthService& auth, DocumentStore& documents, ServiceLocator& locator,
             Options options = {});
  ~AppManager() override;

  // Observed state.
  std::optional<std::string> uid() const { return m_uid.value(); }
  std::optional<Account> account() const { return m_account.value().toOptional(); }
  /// The user's own entity as shown: with the device zone when that option is on.
  std::optional<Entity> user() const { return m_userShown.value().toOptional(); }
  /// The shared entities in the account's card order; empty without an account.
  std::vector<Entity> entities() const { return *m_entities.value(); }
  bool initialized() const { return m_initialized.value(); }
  bool hasUser() const { return m_hasUser.value(); }
  bool hasAccount() const { return m_hasAccount.value(); }
  bool onboarded() const { return m_onboarded.value(); }
  /// Initialised but without the user's entity or account; false before initialisation.
  bool notOnboarded() const { return m_notOnboarded.value(); }
  bool syncing() const { return m_syncing.value(); }
  bool syncingUser() const { return m_syncingUser.value(); }
  bool syncingAccount() const { return m_syncingAccount.value(); }
  bool syncingEntities() const { return m_syncingEntities.value(); }
  bool isAuthenticated() const { return m_isAuthenticated.value(); }
  bool recoverySignOutPending() const { return m_recoverySignOutPending.value(); }
  bool sessionRestoreFailed() const { return m_sessionRestoreFailed.value(); }
  bool useSystemTimezone() const { return m_useSystemTimezone.value(); }
  std::shared_ptr<const TimezoneModel> autoDetectedTimezone() const {
    return m_autoDetectedTimezone.value();
  }
  std::optional<DeviceTimezoneFailure> autoDetectedTimezoneFailure() const {
    return m_autoDetectedTimezoneFailure.value();
  }
  std::optional<std::string> minAppVersion() const { return m_minAppVersion.value(); }
  std::optional<std::string> latestAppVersion() const { return m_latestAppVersion.value(); }
  /// A forced start-up gave up waiting for the server with nothing cached to show; cleared
  /// when the first results arrive after all.
  bool serverUnreachableAtStart() const { return m_serverUnreachableAtStart.value(); }

  /// The bindable forms, for observers that react to changes.
  QBindable<bool> bindableOnboarded() { return m_onboarded.bindable(); }
  QBindable<bool> bindableNotOnboarded() { return m_notOnboarded.bindable(); }
  QBindable<bool> bindableIsAuthenticated() { return m_isAuthenticated.bindable(); }
  QBindable<bool> bindableServerUnreachableAtStart() {
    return QBindable<bool>(&m_serverUnreachableAtStart);
  }

  /// Whether the current authentication user is anonymous; false when nobody is signed in.
  bool isAnonymous() const;
  /// The main values, one "name: value" per line, for the logs.
  std::string toString() const;

  // Start-up's own fields.
  bool initInProgress() const { return m_initInProgress; }
  bool wasOnboardedAtLaunch() const { return m_wasOnboardedAtLaunch; }
  void setWasOnboardedAtLaunch(bool value) { m_wasOnboardedAtLaunch = value; }
  /// Whether the last init was told to wait for the server.
  bool initForcedServerWait() const { return m_forcedServerWait; }
  /// What leaving a session asks of the services around the store; start-up sets it.
  void setSessionServices(SessionServices services) { m_sessionServices = std::move(services); }
  const SessionServices& sessionServices() const { return m_sessionServices; }
  /// Waiting for the authentication service to confirm a cached session.
  bool sessionRestorePending() const { return m_sessionRestorePending.value(); }

  /// Loads the cache, then the signed-in user's cloud state; true when a usable state was
  /// reached. `forceAwaitServer` waits (at most 15 s) for the first cloud results.
  QCoro::Task<bool> init(bool forceAwaitServer);

  /// The shared entity with that id, else the cloud document; fails "Entity not found.".
  QCoro::Task<Entity> getEntityById(std::string id);
  /// The account document of the user as it changes; missing documents are skipped. The
  /// caller owns the stream: dropping it ends the subscription.
  std::unique_ptr<AccountStream> streamAccount();
  /// The entity document as it changes; missing documents are skipped.
  std::unique_ptr<EntityStream> streamEntityById(std::string id);

  /// Stops the listeners and the crash-reporting reaction, clears the user's state and makes
  /// the first-result completions fresh. The uid, the shared entities and the cache stay.
  QCoro::Task<> dispose();

  /// Ends the session: stops the listeners, releases the services, clears the user's local
  /// data, resets the locator (which destroys this store), runs start-up again and shows
  /// "/welcome" when `context` is still alive. One runs at a time; later calls wait for it.
  /// Fails only with the AuthError of `onDeleteAccount` or of the authentication sign-out,
  /// after which the user stays signed in.
  QCoro::Task<> signOut(QPointer<QWidget> context = nullptr, SignOutOptions options = {});
  /// How many of the user's writes the server has not taken yet; a sign-out discards them.
  size_t unsentChanges() const;
  /// Whether the cloud is the embedded one, a file on this computer.
  bool keepsDataOnThisComputer() const;
  /// Deletes every key of `settings` but the window geometry, then returns `locale` (when
  /// given) to the system language.
  static QCoro::Task<> clearPreferencesKeepingWindowGeometry(SettingsBox& settings,
                                                             QPointer<LocaleController> locale);

  /// While set, the account document of `uid` vanishing is a deletion under way: the account
  /// listener does not restore it from the local copy. `std::nullopt` ends it.
  void setAccountBeingDeleted(std::optional<std::string> uid) { m_accountBeingDeleted = uid; }

  /// Whether the signed-in user's account document exists; remembers the uid when it could be
  /// read. Never fails: a read error is an `AccountReadError`.
  QCoro::Task<AccountExistence> checkAccountExistence();

  // The first results of the user document, the account and the entities query.
  FirstResult& userCompleter() { return m_userCompleter; }
  FirstResult& accountCompleter() { return m_accountCompleter; }
  FirstResult& entitiesCompleter() { return m_entitiesCompleter; }
  void completeUser(std::exception_ptr error = nullptr, const std::string& method = {});
  void completeAccount(std::exception_ptr error = nullptr, const std::string& method = {});
  void completeEntities(std::exception_ptr error = nullptr, const std::string& method = {});

  /// The per-key marks that decide which refused write may revert.
  LocalWriteLedger& ledger() { return *m_ledger; }

  /// Sends the server side of a local write already made; a refusal reverts it by the ledger
  /// rule. Waited for, a rejection returns after its revert; else `pending`, at once when the
  /// store is offline.
  QCoro::Task<ServerWriteOutcome> _syncLocalWrite(
      std::string label, RevertLocalCopy revert, int mark, QCoro::Task<> write, bool waitForServer,
      std::string key, std::chrono::milliseconds serverTimeout = kServerWriteTimeout);
  /// A waited-for account write whose refusal puts `previousAccount` back into the store and
  /// the cache; false only when the server refused it.
  QCoro::Task<bool> _boundedAccountFieldWrite(std::string label,
                                              std::optional<Account> previousAccount, int mark,
                                              QCoro::Task<> write);

  // Actions. None throws: a failure is logged and reported as false. True means the write
  // was confirmed or is still pending; a later refusal reverts it and raises
  // `backgroundWriteReverted`.

  /// Stores the account and sends the top-level fields that changed; with no account in the
  /// store, creates it, refused ("already-exists") when the server holds one.
  QCoro::Task<bool> updateAccount(Account account, UpdateAccountOptions options = {});
  /// Stores the user's own entity (under the uid, whatever its id) and sends it; with none in
  /// the store, creates it as `updateAccount` does the account.
  QCoro::Task<bool> updateUser(Entity user, bool waitForServer = false);
  /// Caches a shared entity, sends it and adds its id to the account when missing.
  QCoro::Task<bool> updateEntity(Entity entity, bool waitForServer = false);
  /// Deletes the entity for everyone when the user owns it, else leaves it; the id then
  /// leaves the account.
  QCoro::Task<bool> deleteEntity(Entity entity, bool waitForServer = false);
  /// Stores the user's card order; ids no longer in the account are dropped.
  QCoro::Task<bool> setEntityIdsOrder(std::vector<std::string> wantedOrder);
  /// Sets the entity's tag names; an empty list removes its tag slot.
  QCoro::Task<bool> setTagsForEntity(std::string entityId, std::vector<std::string> tags);
  /// Saves the entity, waiting for the server, then its tags when given.
  QCoro::Task<EntitySaveResult> saveEntityThenTags(Entity entity,
                                                   std::optional<std::vector<std::string>> tags);
  /// Changes the user's manual location; false while the device zone is followed.
  QCoro::Task<bool> updateManualUserLocation(LocationModelPtr location);
  QCoro::Task<bool> addEntityIdToAccount(std::string entityId);
  QCoro::Task<bool> removeEntityIdFromAccount(std::string entityId);

  /// Stores the device time-zone option and follows the device zone while it is on; off
  /// clears the detected zone and its failure. Fails only when the setting cannot be stored.
  QCoro::Task<> setUseSystemTimezone(bool value);

  /// Asks for the recovery sign-out: deferred to start-up while init runs.
  QCoro::Task<> _runOrDeferRecoverySignOut();

 signals:
  /// A refusal reverted data whose caller had already been told the write went through.
  void backgroundWriteReverted(const QString& label);

 protected:
  // Steps of init.
  QCoro::Task<bool> _doInit(bool forceAwaitServer);
  /// Loads the cached state; true when a cache read failed.
  QCoro::Task<bool> _initFromCache();
  /// Follows the signed-in user in the cloud; false only when a forced wait failed.
  QCoro::Task<bool> _initFromServer(bool forceAwaitServer = false);
  QCoro::Task<> _registerTriggers();

  // Seams that the cloud listeners, the device zone and the session restore fill.
  /// Starts the four cloud listeners for `uid`, cancelling earlier ones first.
  virtual void _listenToDocumentChanges(const std::string& uid);
  virtual QCoro::Task<> _initializeSystemTimezone();
  virtual void _beginSessionRestoreReconciliation();
  /// A user reported while a cached session waits: resumes server start-up once.
  QCoro::Task<> _recoverRestoredSession(AuthUser user);
  /// The sign-out of an account that cannot be repaired; `_runOrDeferRecoverySignOut`.
  virtual QCoro::Task<> _recoverySignOut();

  // The listeners' snapshot handlers; `uid` is the one the listeners started with.
  QCoro::Task<> _userSubscriberListener(DocumentSnapshot snapshot, std::string uid);
  QCoro::Task<> _accountSubscriberListener(DocumentSnapshot snapshot, std::string uid);
  QCoro::Task<> _entitiesSubscriberListener(QuerySnapshot snapshot);
  void _metaSubscriberListener(const DocumentSnapshot& snapshot);
  /// Logs a document part that cannot be read, once for each `key` (what was skipped, and why).
  void reportUnreadableOnce(std::string_view method, std::string_view message, std::string key,
                            const nlohmann::ordered_json& data);
  /// An anonymous session whose setup has not saved the user's own entity yet.
  bool _isInterruptedOnboarding() const;

  // The device zone: `zone` is the one a watcher event reported, null reads the system's.
  void _resolveAndApplySystemTimezone(ResolvedLocalTimezonePtr zone);
  void _onSystemTimezoneChanged(const LocalTimezoneEvent& event);
  /// Both idempotent: the store is the watcher's listener at most once.
  void _attachTimezoneWatcher();
  void _detachTimezoneWatcher();
  QCoro::Task<> _refreshHomeWidgetsForTimezone();

  AuthService& auth() const { return m_auth; }
  DocumentStore& documents() const { return m_documents; }

 private:
  using AccountHolder = JsonItemHolder<Account>;
  using UserHolder = JsonItemHolder<Entity>;
  using EntitiesContainer = JsonStorageContainer<Entity>;
  enum class UnusableAccount { missing, malformed };

  QCoro::Task<> bindCache();
  /// The store's uid, else the authentication user's.
  std::optional<std::string> writeUid() const;
  AccountWriter& accountWriter();
  std::shared_ptr<AccountWriter> sharedAccountWriter();
  std::shared_ptr<TagSlotPruner> tagSlotPruner();
  void cancelDocumentListeners();
  /// Brings the cached entities from `previous` (what the store last received) to `received`.
  QCoro::Task<> storeReceivedEntities(std::vector<Entity> received,
                                      SharedValue<std::vector<Entity>> previous);
  QCoro::Task<> refreshHomeWidgets(std::string label);
  /// Repairs a missing or malformed account document from the local copy, or leaves it to
  /// the setup, or signs out.
  QCoro::Task<> actOnUnusableAccount(UnusableAccount kind, std::string uid);
  /// The cached copy of a shared entity; none when it is not cached.
  QCoro::Task<SharedValue<Entity>> cachedEntity(std::string id);
  /// Puts `account` into the store and the cache holder (removing it when none).
  QCoro::Task<> storeAccount(std::optional<Account> account, const char* action);
  /// A change of the account's card list or tag slots by its own field update: what it
  /// stores under, logs on failure, and adds to "accounts/<uid>" in the ledger's label.
  struct AccountFieldChange {
    const char* action;
    const char* failed;
    std::string label;
  };
  /// Stores what `edit` makes of the account (none: nothing to change, true), then sends
  /// `write` bounded. False without a uid or an account, or when it throws (logged).
  QCoro::Task<bool> changeAccountFields(
      AccountFieldChange change, std::function<std::optional<Account>(const Account&)> edit,
      std::function<QCoro::Task<>(const Account& previous, const std::string& uid)> write);
  /// A write of the store that holds a syncing flag up while it runs, and what it logs.
  struct SyncedAction {
    const char* name;
    Observable<bool>& syncing;
    const char* starting;
    const char* done;
    const char* failed;
  };
  /// How a synced write ended: the server's outcome and, unless refused, the action's answer.
  struct SyncedWrite {
    ServerWriteOutcome outcome;
    bool result = true;
  };
  /// Runs `work` with the action's flag up: false when the server refuses it or it throws.
  QCoro::Task<bool> runSyncedAction(SyncedAction action,
                                    std::function<QCoro::Task<SyncedWrite>()> work);
  QCoro::Task<SyncedWrite> writeAccount(Account account, UpdateAccountOptions options,
                                        std::string uid);
  QCoro::Task<SyncedWrite> writeUser(Entity user, bool waitForServer, std::string uid);
  /// Where a write of entity `id` starts: its ledger key, its cache key, its cached copy
  /// before the write, and the ledger's mark taken once that copy is read.
  struct EntityWriteStart {
    std::string key;
    QString cacheKey;
    std::optional<Entity> previous;
    int mark = 0;
  };
  QCoro::Task<EntityWriteStart> startEntityWrite(std::string id);
  QCoro::Task<SyncedWrite> writeEntity(Entity entity, bool waitForServer);
  QCoro::Task<SyncedWrite> writeEntityDeletion(Entity entity, bool waitForServer);
  AccountHolder& accountHolder();
  void startCrashReportUserReaction();
  void completeFirstResult(FirstResult& completion, Observable<bool>& syncing, const char* which,
                           std::exception_ptr error, const std::string& method);
  void removeRatingTriggers();
  // Fails the first-result waits that are still open, since nothing completes them any more,
  // so the coroutines awaiting them end; renewing then starts fresh ones.
  void abandonFirstResults();
  void renewFirstResults();
  QCoro::Task<bool> awaitSignedInUser();
  QCoro::Task<bool> awaitFirstResults();
  /// Removes another user's cached account, user and entities.
  QCoro::Task<> forgetCachedSession(const std::string& cachedUid, const std::string& uid);
  QCoro::Task<> settleLateFirstResults(FirstResult user, FirstResult account, FirstResult entities);
  void enterSessionRestore(const char* message, const std::string& cachedUid);
  void cancelSessionRestore();
  /// The sign-out's work between the single-flight check and the release; throws what ends
  /// it early.
  QCoro::Task<> runSignOutSteps(bool contextGiven, QPointer<QWidget> context,
                                QPointer<LocaleController> locale, SignOutOptions options,
                                SessionServices services);

  AuthService& m_auth;
  DocumentStore& m_documents;
  ServiceLocator& m_locator;
  TimerSource& m_timers;
  Box* m_settings;
  std::function<QCoro::Task<>(std::string)> m_refreshHomeWidgets;
  bool m_timezoneWatcherAttached = false;
  std::optional<std::string> m_accountBeingDeleted;
  // What `reportUnreadableOnce` has said already: a bad document comes back in every snapshot.
  std::set<std::string> m_reportedUnreadable;

  Observable<std::optional<std::string>> m_uid;
  Observable<SharedValue<Entity>> m_user;
  Observable<SharedValue<Account>> m_account;
  Observable<SharedValue<std::vector<Entity>>> m_unsortedEntities;
  Observable<bool> m_initialized{false};
  Observable<bool> m_syncingUser{true};
  Observable<bool> m_syncingAccount{true};
  Observable<bool> m_syncingEntities{true};
  Observable<std::optional<std::string>> m_minAppVersion;
  Observable<std::optional<std::string>> m_latestAppVersion;
  Observable<bool> m_recoverySignOutPending{false};
  Observable<bool> m_sessionRestorePending{false};
  Observable<bool> m_sessionRestoreFailed{false};
  Observable<bool> m_useSystemTimezone{false};
  Observable<std::shared_ptr<const TimezoneModel>> m_autoDetectedTimezone;
  Observable<std::optional<DeviceTimezoneFailure>> m_autoDetectedTimezoneFailure;
  Observable<bool> m_serverUnreachableAtStart{false};

  Computed<SharedValue<Entity>> m_userShown;
  Computed<bool> m_hasUser;
  Computed<bool> m_hasAccount;
  Computed<bool> m_onboarded;
  Computed<bool> m_notOnboarded;
  Computed<bool> m_syncing;
  Computed<bool> m_isAuthenticated;
  // Never empty-handed: an empty list when there is nothing to show.
  Computed<SharedValue<std::vector<Entity>>> m_entities;

  bool m_initInProgress = false;
  bool m_wasOnboardedAtLaunch = false;
  bool m_forcedServerWait = false;
  FirstResult m_userCompleter;
  FirstResult m_accountCompleter;
  FirstResult m_entitiesCompleter;
  // Bumped by dispose and by each forced start-up, so a late wait of an older run stays quiet.
  int m_generation = 0;
  QMetaObject::Connection m_authSubscription;
  // The four cloud listeners: user document, account document, entities query, meta document.
  ListenerRegistration m_userSubscription;
  ListenerRegistration m_accountSubscription;
  ListenerRegistration m_entitiesSubscription;
  ListenerRegistration m_metaSubscription;
  std::unique_ptr<Reaction<std::optional<std::string>>> m_crashReportUserReaction;
  std::function<void()> m_removeRatingTriggers;
  AccountHolder* m_accountHolder = nullptr;
  UserHolder* m_userHolder = nullptr;
  EntitiesContainer* m_entitiesContainer = nullptr;
  std::shared_ptr<AccountWriter> m_accountWriter;
  // Shared with its detached runs, which may outlive the store.
  std::shared_ptr<TagSlotPruner> m_tagSlotPruner;
  std::shared_ptr<LocalWriteLedger> m_ledger = std::make_shared<LocalWriteLedger>();
  SessionServices m_sessionServices;
  // The session-restore watch: the authentication state stream and the 15-second window.
  std::optional<QMetaObject::Connection> m_sessionRestoreSubscription;
  std::shared_ptr<ScheduledTimer> m_sessionRestoreTimer;
  std::optional<Completer<void>> m_signOutCompleter;
};

}  // namespace meridale
