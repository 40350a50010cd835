#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <nlohmann/json.hpp>

namespace meridale {
class AuthService;
class DocumentStore;
class ServiceLocator;
}  // namespace meridale

namespace meridale::stand_in {

/// What `AppManager::init` found.
struct AppManagerInitResult {
  /// The server answered the first read of the account.
  bool serverAnswered = false;
  /// A cached account is there to start from.
  bool cacheUsable = false;

  nlohmann::ordered_json toJson() const {
    return {{"serverAnswered", serverAnswered}, {"cacheUsable", cacheUsable}};
  }
};

/// Stands in for the account store until it lands: signed in when the auth layer has a user;
/// `init` asks the server for the account document and looks for a cached account.
class AppManager {
 public:
  struct Options {
    /// Makes the store ask for a recovery sign-out after every init, as a faulty one would.
    bool requestRecoverySignOut = false;
    bool onboarded = false;
  };

  AppManager(AuthService& auth, DocumentStore& documents, ServiceLocator& locator, Options options);

  bool isAuthenticated() const;
  bool onboarded() const { return m_options.onboarded; }
  bool wasOnboardedAtLaunch() const { return m_wasOnboardedAtLaunch; }
  void setWasOnboardedAtLaunch(bool value) { m_wasOnboardedAtLaunch = value; }
  bool recoverySignOutPending() const { return m_recoverySignOutPending; }
  /// Whether the last init was told to wait for the server.
  bool initForcedServerWait() const { return m_forcedServerWait; }

  /// Start-up's re-initialisation, run by sign-out after the locator was reset.
  void setReinitialize(std::function<QCoro::Task<>()> reinitialize) {
    m_reinitialize = std::move(reinitialize);
  }

  QCoro::Task<AppManagerInitResult> init(bool forceAwaitServer);
  /// Signs out, resets the locator (which destroys this store) and the usage counters, records
  /// the sign-out and re-initialises start-up.
  QCoro::Task<> signOut();
  QCoro::Task<> dispose() { co_return; }

 private:
  AuthService& m_auth;
  DocumentStore& m_documents;
  ServiceLocator& m_locator;
  Options m_options;
  bool m_wasOnboardedAtLaunch = false;
  bool m_recoverySignOutPending = false;
  bool m_forcedServerWait = false;
  std::function<QCoro::Task<>()> m_reinitialize;
};

}  // namespace meridale::stand_in
