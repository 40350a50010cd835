/*
 * Shared ground for the store's tests. AppManagerTest owns the fake sign-in, the document store,
 * the virtual timers and a temporary directory, and builds a ProbeStore over them. A test usually
 * fills the cache with cache(), lets the store read it through _initFromCache, and then calls the
 * listeners that ProbeStore makes public. Steps that would go further, such as the recovery
 * sign-out, are replaced by counters. For work that must stay unfinished for a while, start()
 * returns a Running that the test can poll.
 */
#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/tests/fake_auth_service.h"
#include "packages/core/role.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/crash_reporting/crash_reporting.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

// The store over the embedded document store, a fake sign-in and a temporary cache.
namespace meridale::app_manager_test {

using namespace std::chrono_literals;
using test::runTask;

// The store with the seams of the later steps made visible.
class ProbeStore : public AppManager {
 public:
  using AppManager::_accountSubscriberListener;
  using AppManager::_entitiesSubscriberListener;
  using AppManager::_initFromCache;
  using AppManager::_initFromServer;
  using AppManager::_metaSubscriberListener;
  using AppManager::_userSubscriberListener;
  using AppManager::AppManager;

  std::vector<std::string> listenedTo;
  int sessionRestoresBegun = 0;
  int recoverySignOuts = 0;
  // Runs when the listeners would start, as a snapshot would arrive.
  std::function<void()> onListen;
  // Starts the real cloud listeners when the store's start-up reaches them.
  bool realListeners = false;

  // The qualified call goes past the override below, so listenedTo stays as it is and onListen
  // does not run.
  void listenForReal(const std::string& uid) { AppManager::_listenToDocumentChanges(uid); }

 protected:
  void _listenToDocumentChanges(const std::string& uid) override {
    listenedTo.push_back(uid);
    if (realListeners) AppManager::_listenToDocumentChanges(uid);
    // After the real listeners, so a hook that plays a snapshot finds them already started.
    if (onListen) onListen();
  }
  void _beginSessionRestoreReconciliation() override { ++sessionRestoresBegun; }
  // Only counts, so the sign-in stays and the test can check what else the store did.
  QCoro::Task<> _recoverySignOut() override {
    ++recoverySignOuts;
    co_return;
  }
};

// A task the test lets run while it plays the cloud's part.
template <class T>
struct Running {
  std::optional<T> value;
  bool done = false;
};

// The shared pointer is a by-value parameter and so lives in the coroutine's frame, even if the
// caller lets go of its copy. The value is set before done, so done implies a value. If the task
// throws, done stays false and a wait on it times out.
template <class T>
QCoro::Task<> follow(QCoro::Task<T> task, std::shared_ptr<Running<T>> running) {
  running->value = co_await std::move(task);
  running->done = true;
}

template <class T>
std::shared_ptr<Running<T>> start(QCoro::Task<T> task) {
  auto running = std::make_shared<Running<T>>();
  // Dropping the returned task does not stop it: a QCoro task starts at once and its frame lives
  // until it finishes.
  follow(std::move(task), running);
  return running;
}

// The same arguments give equal entities, so tests can compare the store's state with a fresh
// call.
inline Entity entity(const std::string& id, const std::string& owner = "u1") {
  return Entity(id, owner, {{owner, Role::admin}}, std::make_shared<TimezoneModel>("Europe/Paris"),
                {.name = id});
}

inline Account account(const std::string& uid, std::vector<std::string> entityIds = {},
                       std::string name = "Ana") {
  return Account(uid, std::move(name), "ana@example.com", false, false, std::move(entityIds));
}

inline std::vector<std::string> idsOf(const std::vector<Entity>& entities) {
  std::vector<std::string> ids;
  for (const Entity& e : entities) ids.push_back(e.id());
  return ids;
}

inline std::exception_ptr failure(const char* what) {
  return std::make_exception_ptr(std::runtime_error(what));
}

class AppManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  AppManagerTest()
      : documents({.databasePath = dir.path() + "/cloud/documents.sqlite", .currentUid = [this] {
                     // Reads the sign-in when asked, not at construction, so a later signInAs or
                     // reset changes whom the documents are accessed as.
                     return auth.user ? std::optional(auth.user->uid) : std::nullopt;
                   }}) {
    runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences.json"))));
    store = std::make_unique<ProbeStore>(auth, documents, locator,
                                         AppManager::Options{.timers = &timers});
  }
  ~AppManagerTest() override {
    // The store goes first, while the storage it was built on is still open. The storage is shared
    // by the process and must be closed for the next fixture's init.
    store.reset();
    CrashReporting::install(nullptr);
    VellStorage::close();
  }

  // What an earlier run left in the cache.
  void cache(const std::string& uid, std::optional<Account> cachedAccount = std::nullopt,
             std::optional<Entity> cachedUser = std::nullopt,
             const std::vector<Entity>& shared = {}) {
    // An argument left out leaves its key as it was; nothing is removed here. A test that needs a
    // clean cache clears the storage first.
    auto& storage = VellStorage::instance();
    runTask(storage.setString("last_uid", QString::fromStdString(uid)));
    if (cachedAccount)
      runTask(storage.setString("account", QString::fromStdString(cachedAccount->toJson().dump())));
    if (cachedUser)
      runTask(storage.setString("user", QString::fromStdString(cachedUser->toJson().dump())));
    if (!shared.empty()) runTask(runTask(entitiesContainer())->addAll(shared));
  }

  static QCoro::Task<JsonStorageContainer<Entity>*> entitiesContainer() {
    return VellStorage::instance().jsonContainer<Entity>(
        "entities", &Entity::fromJson,
        [](const Entity& e) { return QString::fromStdString(e.id()); },
        [](const Entity& e) { return e.toJson(); });
  }

  std::optional<QString> stored(const char* key) {
    return runTask(VellStorage::instance().getString(key));
  }

  bool logged(const std::string& message) const {
    return log.contains(QString::fromStdString(message));
  }

  // Lets the running init reach the point where the listeners start.
  void untilListening() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->listenedTo.empty(); }, 5000));
  }

  // Declaration order matters: documents takes its path from dir and its uid from auth, and the
  // store, which uses them all, comes last so that it is destroyed first.
  QTemporaryDir dir;
  test::LogCapture log;
  test::FakeAuthService auth;
  EmbeddedDocumentStore documents;
  ServiceLocator locator;
  VirtualTimerSource timers;
  std::unique_ptr<ProbeStore> store;
};

}  // namespace meridale::app_manager_test
