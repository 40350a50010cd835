// How the store leaves or regains a signed-in state: the session restore, the recovery
// sign-out and the sign-out.

#include <QWidget>

#include "app/l10n/locale_controller.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/app_manager_log.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/exception_text.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/action_guard.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"

namespace meridale {

using namespace app_manager_log;

namespace {

using Json = nlohmann::ordered_json;

// An exception_ptr cannot be asked for its type, so the error is thrown again and sorted by the
// handlers. The pointer must hold an exception: rethrowing a null one is undefined. signOut uses
// the answer to choose between passing a failure on and only logging it.
bool isAuthError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The stack trace is taken here, so it shows where the failure was logged and not where it was
// thrown.
void logError(std::string_view method, std::string_view message, const std::exception_ptr& error) {
  VellLogger::error<AppManager>(message, {.error = LogError(exceptionText(error)),
                                          .stackTrace = StackTrace::current(),
                                          .method = method});
}

}  // namespace

// Waits for a user and for a timer side by side. A user starts _recoverRestoredSession; if the
// window ends first, the pending flag becomes the failed flag. A repeated call drops the former
// subscription and timer before making new ones, so two windows never run together.
void AppManager::_beginSessionRestoreReconciliation() {
  if (m_sessionRestoreSubscription) QObject::disconnect(*m_sessionRestoreSubscription);
  m_sessionRestoreSubscription =
      m_auth.subscribeAuthState(this, [this](const std::optional<AuthUser>& user) {
        // Reports without a user are ignored, since the timer alone decides that the restore
        // failed. The recovery runs detached because this callback cannot await it.
        if (user) startDetached(_recoverRestoredSession(*user));
      });
  if (m_sessionRestoreTimer) m_sessionRestoreTimer->cancel();
  // The subscription stays open after the window: a user who comes later still resumes.
  m_sessionRestoreTimer = m_timers.start(kSessionRestoreWindow, [this] {
    // Pending is already false when a recovery got there first, and the failed flag must then stay
    // as it is.
    if (!m_sessionRestorePending.value()) return;
    VellLogger::warning<AppManager>(
        "Session restore window elapsed with no user; showing the sign-in notice.",
        {.method = "_beginSessionRestoreReconciliation"});
    ActionGuard action("_AppManager._beginSessionRestoreReconciliation");
    m_sessionRestorePending = false;
    m_sessionRestoreFailed = true;
  });
}

// The subscription doubles as a latch: the first user to arrive clears it, and a later call finds
// it empty and returns. The user is taken by value because the detached coroutine can outlive the
// callback's reference.
QCoro::Task<> AppManager::_recoverRestoredSession(AuthUser user) {
  if (!m_sessionRestoreSubscription) co_return;
  // Must come before the first co_await; otherwise a second auth report during server
  // initialization could start another recovery.
  cancelSessionRestore();
  info("_recoverRestoredSession", "Session restored; resuming server initialization.",
       Json{{"uid", user.uid}});
  {
    ActionGuard action("_AppManager._recoverRestoredSession");
    m_sessionRestorePending = false;
    m_sessionRestoreFailed = false;
  }
  // A restored uid other than the cached one drops the cached session first (server start-up
  // compares the two).
  const bool reached = co_await _initFromServer();
  if (!reached)
    VellLogger::error<AppManager>("Server initialization failed after session restore.",
                                  {.method = "_recoverRestoredSession"});
}

// Can be called when nothing is being awaited. Emptying the subscription matters as much as
// disconnecting it, because _recoverRestoredSession takes an empty one to mean that no recovery is
// wanted.
void AppManager::cancelSessionRestore() {
  if (m_sessionRestoreSubscription) QObject::disconnect(*m_sessionRestoreSubscription);
  m_sessionRestoreSubscription.reset();
  if (m_sessionRestoreTimer) m_sessionRestoreTimer->cancel();
  m_sessionRestoreTimer.reset();
}

// While init() runs, this only marks the sign-out as pending and returns, so its completion does
// not prove that the user is signed out.
QCoro::Task<> AppManager::_runOrDeferRecoverySignOut() {
  if (m_initInProgress) {
    VellLogger::warning<AppManager>("Deferring forced signOut until init() returns.",
                                    {.method = "_runOrDeferRecoverySignOut"});
    ActionGuard action("_AppManager._runOrDeferRecoverySignOut");
    m_recoverySignOutPending = true;
    co_return;
  }
  co_await signOut();
}

// Concurrent calls share one run: a later caller waits for the first and learns that it ended, not
// whether it failed. The first caller gets an AuthError rethrown, while any other failure, such as
// one from storage or from the deletion callback, is logged and the call returns normally.
QCoro::Task<> AppManager::signOut(QPointer<QWidget> context, SignOutOptions options) {
  if (m_signOutCompleter) {
    if (options.onDeleteAccount) {
      VellLogger::error<AppManager>(
          "signOut re-entered with onDeleteAccount during in-flight call; callback will not run.",
          {.method = "signOut"});
    } else {
      VellLogger::warning<AppManager>("signOut already in progress; awaiting existing call.",
                                      {.method = "signOut"});
    }
    // Copied into the frame because the member is reset, and the store perhaps destroyed, before
    // the wait ends. No member is read after it.
    const Completer<void> running = *m_signOutCompleter;
    co_await running.future();
    co_return;
  }

  Completer<void> done;
  m_signOutCompleter = done;
  const bool contextGiven = !context.isNull();
  // Taken now: the page that asked may be gone by the time the preferences are cleared.
  QPointer<LocaleController> locale;
  if (options.clearPreferences && context)
    locale = AncestorLookup::find<LocaleController>(context.data());
  // The locator reset destroys this store half-way; only locals are used after it.
  const QPointer<AppManager> self(this);
  const SessionServices services = m_sessionServices;
  // The member is emptied before the waiters are woken, so one that calls signOut again does not
  // find the finished run. If the store is already gone, the waiters are still released through
  // the local completer.
  auto release = [&self, done]() mutable {
    if (self) self->m_signOutCompleter.reset();
    done.complete();
  };

  std::exception_ptr failure;
  // A refused deletion must leave the user signed in with the store intact, so it runs
  // before anything is torn down.
  if (options.onDeleteAccount) {
    try {
      co_await options.onDeleteAccount();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!failure) {
    try {
      co_await runSignOutSteps(contextGiven, context, locale, options, services);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Runs on success and on failure alike, before any rethrow; without it the callers waiting on
  // the completer would hang.
  release();
  if (!failure) co_return;
  if (isAuthError(failure)) std::rethrow_exception(failure);
  logError("signOut", "Error during sign out", failure);
}

// Up to the auth sign-out the uid and its stored key can still be put back; after it, the user's
// data is dropped and the store destroyed. The arguments are taken by value so that the coroutine
// frame keeps them alive past the store.
QCoro::Task<> AppManager::runSignOutSteps(bool contextGiven, QPointer<QWidget> context,
                                          QPointer<LocaleController> locale, SignOutOptions options,
                                          SessionServices services) {
  VellStorage& storage = VellStorage::instance();
  ServiceLocator& locator = m_locator;
  info("signOut", "Signing out...");
  {
    ActionGuard action("_AppManager.signOut");
    m_syncingUser = false;
    m_syncingAccount = false;
    m_syncingEntities = false;
  }
  m_userSubscription.remove();
  m_accountSubscription.remove();
  m_metaSubscription.remove();
  m_entitiesSubscription.remove();
  ++m_generation;
  renewFirstResults();

  // Two uids are kept because they can differ. With m_uid empty and "u1" still known to auth,
  // releasedUid becomes "u1" for the clean-up, while signedInUid stays empty and is what a refused
  // sign-out puts back.
  const std::optional<std::string> signedInUid = m_uid.value();
  std::optional<std::string> releasedUid = signedInUid;
  if (!releasedUid) {
    if (const auto current = m_auth.currentUser()) releasedUid = current->uid;
  }
  // Read before the key is removed, so that a refused sign-out can write the same value back, or
  // leave the key absent if it was.
  const std::optional<QString> storedUid = co_await storage.getString(kLastUidKey);
  {
    ActionGuard action("_AppManager.signOut");
    m_uid = std::nullopt;
  }
  co_await storage.remove(kLastUidKey);

  if (NotificationsReset* notifications =
          services.notifications ? services.notifications() : nullptr)
    co_await notifications->reset(releasedUid);
  if (RemindersReset* reminders = services.reminders ? services.reminders() : nullptr)
    co_await reminders->clear();

  // With a deletion callback this step is skipped, so ending the auth session is left to that
  // callback.
  if (!options.onDeleteAccount) {
    debug("signOut", "Signing out from Firebase");
    // Kept for later because a catch handler may not contain co_await, and the recovery below has
    // to await.
    std::exception_ptr authFailure;
    try {
      co_await m_auth.signOut();
    } catch (...) {
      authFailure = std::current_exception();
    }
    if (authFailure) {
      // Going on would re-initialise a user who is still signed in, and could loop: the
      // session stays as it was and the caller hears why.
      logError("signOut", "Error signing out from Firebase", authFailure);
      {
        ActionGuard action("_AppManager.signOut");
        m_uid = signedInUid;
      }
      // The key goes back before server start-up, which compares the cached uid with the signed-in
      // one.
      if (storedUid) co_await storage.setString(kLastUidKey, *storedUid);
      // The listeners were removed above, so the session has to be started again. Failing at that
      // is only logged; the caller still receives the auth error.
      const bool resumed = co_await _initFromServer();
      if (!resumed)
        VellLogger::error<AppManager>("Server initialization failed after a refused sign-out.",
                                      {.method = "signOut"});
      std::rethrow_exception(authFailure);
    }
  }

  // Whoever uses this computer next finds nothing of the user: not the documents read, not
  // the writes the server has not taken (Log out asks about those first).
  if (releasedUid) m_documents.forgetUser(*releasedUid);
  if (services.clearPictures) services.clearPictures();

  if (services.restoreRegularWindowMode) co_await services.restoreRegularWindowMode();

  debug("signOut", "Clearing cache");
  co_await storage.clearUserData();

  // Preferences survive a sign-out unless the caller asks for this, and also when no settings box
  // is open.
  if (options.clearPreferences) {
    if (SettingsBox* settings = services.settingsBox ? services.settingsBox() : nullptr) {
      debug("signOut", "Clearing preferences");
      co_await clearPreferencesKeepingWindowGeometry(*settings, locale);
    }
  }

  debug("signOut", "Clearing home widgets");
  if (services.clearHomeWidgets) co_await services.clearHomeWidgets();

  // Disposes and destroys this store: nothing below may touch a member.
  co_await locator.reset();
  co_await EventsRecorder::reset();
  co_await StatService::forgetUser();
  co_await StatService::logSignedOut();

  debug("signOut", "Re-initializing the app.");
  // This registers a fresh store, so the welcome page shown below belongs to that one. The
  // services come from the frame's copy, as the old store is gone.
  if (services.reinitialize) co_await services.reinitialize();
  info("signOut", "User signed out successfully. Redirecting to Welcome screen");

  // Without a widget, or with one destroyed in the meantime, the sign-out is complete but no page
  // is shown.
  if (!contextGiven || !context) co_return;
  if (services.showWelcome) services.showWelcome();
}

// Ask before signOut: its forgetUser call drops the writes counted here.
size_t AppManager::unsentChanges() const { return m_documents.unsentWriteCount(); }

bool AppManager::keepsDataOnThisComputer() const { return m_documents.keepsDataOnThisComputer(); }

// The box is held by reference across an await, so it must outlive the call. A null locale leaves
// the open window's language alone.
QCoro::Task<> AppManager::clearPreferencesKeepingWindowGeometry(SettingsBox& settings,
                                                                QPointer<LocaleController> locale) {
  co_await settings.clearExceptWindowGeometry();
  // The stored choice is gone with the rest; the controller also has to let go of it, so
  // the open window speaks the system language at once.
  if (locale) co_await locale->resetToSystem();
}

// A missing user gives AccountNotFound. A read error leaves m_uid and the stored uid untouched,
// whereas a completed read adopts the uid in both places even if the account does not exist.
QCoro::Task<AccountExistence> AppManager::checkAccountExistence() {
  debug("checkAccountExistence", "Checking if account exists...");
  const auto current = m_auth.currentUser();
  if (!current) {
    VellLogger::warning<AppManager>("No current user found. Cannot check if account exists.",
                                    {.method = "checkAccountExistence"});
    co_return AccountNotFound{};
  }
  debug("checkAccountExistence", "Current user UID: " + current->uid);
  auto fetched = fetchAccountExistence(m_documents, current->uid);
  AccountExistence result = co_await std::move(fetched);
  if (const auto* readError = std::get_if<AccountReadError>(&result)) {
    VellLogger::error<AppManager>("Error checking if account exists",
                                  {.error = LogError(readError->message()),
                                   .stackTrace = readError->stackTrace,
                                   .method = "checkAccountExistence"});
    co_return result;
  }
  {
    ActionGuard action("_AppManager.checkAccountExistence");
    m_uid = current->uid;
  }
  co_await VellStorage::instance().setString(kLastUidKey, QString::fromStdString(current->uid));
  const bool exists = std::holds_alternative<AccountExists>(result);
  debug("checkAccountExistence", std::string("Account exists: ") + (exists ? "true" : "false"));
  co_return result;
}

}  // namespace meridale
