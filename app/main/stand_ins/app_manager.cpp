/*
 * Answers whether someone is signed in from the auth layer, probes cache and server at start, and
 * runs the sign-out that ends in a fresh start-up.
 */
#include "app/main/stand_ins/app_manager.h"

#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"
#include "platform/document_store/document_store_error.h"

namespace meridale::stand_in {

AppManager::AppManager(AuthService& auth, DocumentStore& documents, ServiceLocator& locator,
                       Options options)
    : m_auth(auth), m_documents(documents), m_locator(locator), m_options(options) {}

bool AppManager::isAuthenticated() const { return m_auth.currentUser().has_value(); }

// The argument is only recorded: the server read below is awaited either way.
QCoro::Task<AppManagerInitResult> AppManager::init(bool forceAwaitServer) {
  AppManagerInitResult result;
  m_forcedServerWait = forceAwaitServer;
  m_recoverySignOutPending = m_options.requestRecoverySignOut;
  const auto user = m_auth.currentUser();
  // Signed out, both result flags stay false and neither cache nor server is asked.
  if (!user) co_return result;
  result.cacheUsable = (co_await VellStorage::instance().getString("account")).has_value();
  // A DocumentStoreError leaves `serverAnswered` false and init still completes; other exceptions
  // reach the caller.
  try {
    co_await m_documents.get("accounts", user->uid, DocumentStore::Source::server);
    result.serverAnswered = true;
  } catch (const DocumentStoreError&) {
  }
  co_return result;
}

QCoro::Task<> AppManager::signOut() {
  // Everything used after the reset is a local: the reset destroys this object.
  auto reinitialize = m_reinitialize;
  // Must precede the reset, since `m_auth` and `m_locator` are members and gone afterwards.
  co_await m_auth.signOut();
  co_await m_locator.reset();
  co_await EventsRecorder::reset();
  startDetached(StatService::logSignedOut());
  // Runs last, so new services register in an emptied locator.
  if (reinitialize) co_await reinitialize();
}

}  // namespace meridale::stand_in
