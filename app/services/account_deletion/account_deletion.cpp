/*
 * Deletes a signed-in user's cloud data and then the login itself, either directly or as the
 * deletion step of the store's sign-out. `deleteAccount` runs the permission check, then passes
 * `signOut` a callback that leads through `deletionStep` to `deleteUserAndData`. That method works
 * through the data one awaited step at a time, so the first failure stops everything after it, and
 * the account document and the authentication user go last. The failure also travels back in a
 * shared exception pointer, because the sign-out does not pass on every kind of error.
 */
#include "app/services/account_deletion/account_deletion.h"

#include <set>

#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/session_services.h"
#include "packages/tamsel/errors.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"
#include "platform/file_store/file_store.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

std::string requireUid(AuthService& auth) {
  const auto user = auth.currentUser();
  if (!user) throw BadStateError("No signed-in user to delete");
  return user->uid;
}

// The sign-out's deletion step: the data and the authentication user, then the providers.
QCoro::Task<> deletionStep(AccountDeletion deletion, std::shared_ptr<std::exception_ptr> failure,
                           QPointer<QWidget> context,
                           std::function<QCoro::Task<>()> signOutOfProviders) {
  try {
    auto deleting = deletion.deleteUserAndData();
    co_await std::move(deleting);
  } catch (...) {
    *failure = std::current_exception();
  }
  // Rethrown so that the sign-out sees the refusal too; the copy kept in `failure` is for
  // `deleteAccount`, which reads it after the sign-out returns.
  if (*failure) std::rethrow_exception(*failure);
  // Reached only once the data and the user are gone. A widget destroyed during the deletion
  // leaves `context` null, and the providers are then skipped.
  if (context && signOutOfProviders) {
    auto signingOut = signOutOfProviders();
    co_await std::move(signingOut);
  }
}

}  // namespace

void AccountDeletion::step(const char* name) const {
  VellLogger::debug<AccountDeletion>(std::string("Deleting the account: ") + name);
  // The hook runs before the step's work, so when it throws, that step has deleted nothing yet.
  if (m_services.faultHook) m_services.faultHook(name);
}

QCoro::Task<> AccountDeletion::checkAllowed() {
  step(kCheckStep);
  auto checking = m_services.auth->checkDeleteUser();
  co_await std::move(checking);
}

QCoro::Task<> AccountDeletion::deleteReminders(std::string uid) {
  DocumentStore& documents = *m_services.documents;
  DocumentQuery query("reminders");
  query.whereEqual("userId", uid);
  // Asks the server instead of the local copy. A retry queries again and so finds only the
  // reminders an earlier run left behind.
  auto reading = documents.getQuery(query, DocumentStore::Source::server);
  const QuerySnapshot found = co_await std::move(reading);
  for (const DocumentSnapshot& reminder : found.docs) {
    auto removing = documents.remove("reminders", reminder.id);
    co_await std::move(removing);
  }
}

QCoro::Task<> AccountDeletion::leaveOrDeleteEntities(std::string uid) {
  DocumentStore& documents = *m_services.documents;
  DocumentQuery shared("entities");
  shared.whereArrayContains("users", uid);
  DocumentQuery owned("entities");
  owned.whereEqual("owner", uid);
  // An entity can match both queries: one that the user owns and is also listed in comes back
  // twice. The set lets the second pass skip it.
  std::set<std::string> done;
  const std::vector<DocumentQuery> queries{shared, owned};
  for (const DocumentQuery& query : queries) {
    auto reading = documents.getQuery(query, DocumentStore::Source::server);
    const QuerySnapshot found = co_await std::move(reading);
    for (const DocumentSnapshot& entity : found.docs) {
      if (!done.insert(entity.id).second) continue;
      // An entity counts as owned when its id is the uid or its "owner" equals it. A missing
      // "owner" reads as JSON null, which equals no uid, so the user then only leaves the list.
      const bool owns = entity.id == uid || entity.data.value("owner", Json()) == Json(uid);
      std::vector<FieldUpdate> leave{FieldUpdate::arrayRemove({"users"}, Json::array({uid}))};
      auto writing = owns ? documents.remove("entities", entity.id)
                          : documents.update("entities", entity.id, std::move(leave));
      co_await std::move(writing);
    }
  }
  // The user's own entity may list nobody, not even its owner.
  auto removingOwn = documents.remove("entities", uid);
  co_await std::move(removingOwn);
}

QCoro::Task<> AccountDeletion::deleteUserAndData() {
  AuthService& auth = *m_services.auth;
  DocumentStore& documents = *m_services.documents;
  auto checking = checkAllowed();
  co_await std::move(checking);
  // Read once, after the check and before any deletion; every later step works from this copy.
  const std::string uid = requireUid(auth);

  step(kRemindersStep);
  auto reminders = deleteReminders(uid);
  co_await std::move(reminders);
  step(kEntitiesStep);
  auto entities = leaveOrDeleteEntities(uid);
  co_await std::move(entities);
  step(kOnboardingStep);
  auto onboarding = documents.remove("onboarding", uid);
  co_await std::move(onboarding);
  step(kPicturesStep);
  if (m_services.files) {
    auto pictures = m_services.files->removeFolder("profilePictures/" + uid);
    co_await std::move(pictures);
  }
  // While the identity token still holds: the application server asks for it.
  step(kPushStep);
  // Both an unset function and a null result mean there is no registration to release.
  if (NotificationsReset* push = m_services.notifications ? m_services.notifications() : nullptr) {
    auto releasing = push->reset(uid);
    co_await std::move(releasing);
  }
  // Last: while it exists the store keeps following the user, and a retry can find the rest.
  step(kAccountStep);
  QPointer<AppManager> store = m_services.store;
  // Set before the document goes, so the store's listener takes its disappearance for a deletion
  // and does not restore it. On success the mark stays set.
  if (store) store->setAccountBeingDeleted(uid);
  try {
    auto account = documents.remove("accounts", uid);
    co_await std::move(account);
    step(kAuthStep);
    auto deleting = auth.deleteUser();
    co_await std::move(deleting);
  } catch (...) {
    // The session stays; a retry removes the document again.
    if (store) store->setAccountBeingDeleted(std::nullopt);
    // Clearing the mark covers a failure of either removal, or of the hook between them, before
    // the error goes on to the caller.
    throw;
  }
}

QCoro::Task<> AccountDeletion::deleteAccount(AppManager& store, QPointer<QWidget> context,
                                             std::function<QCoro::Task<>()> signOutOfProviders) {
  // Checked here before the sign-out begins, and again inside `deleteUserAndData`, so the hook
  // hears "check" twice on this path.
  auto checking = checkAllowed();
  co_await std::move(checking);
  // The sign-out logs and swallows failures that are no AuthError; the deletion keeps its own.
  auto failure = std::make_shared<std::exception_ptr>();
  SignOutOptions options{.clearPreferences = true};
  AccountDeletion deletion = *this;
  // Only the copy is given the store, and only when the services name none; this object stays
  // unchanged.
  if (!deletion.m_services.store) deletion.m_services.store = &store;
  options.onDeleteAccount = [deletion, failure, context, signOutOfProviders] {
    // A plain function receives the captures as parameters, which a coroutine copies into its own
    // frame. A coroutine lambda would read them from the closure, which must then outlive every
    // suspension.
    return deletionStep(deletion, failure, context, signOutOfProviders);
  };
  auto signingOut = store.signOut(context, std::move(options));
  co_await std::move(signingOut);
  if (*failure) std::rethrow_exception(*failure);
}

}  // namespace meridale
