#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <string>

#include "app/services/onboarding/onboarding_info.h"
#include "app/services/onboarding/sign_post_onboarding.h"
#include "packages/tamsel/completer.h"

namespace meridale {

class DocumentStore;
class ServiceLocator;

/// Remembers per user, in the cloud document "onboarding/" + uid, which tutorial sign posts the
/// user has seen, so that each shows once. Without a signed-in user it shows none and stores
/// nothing.
class OnboardingManager : public SignPostOnboarding {
 public:
  /// The uid of the account store at the moment of the call; none when nobody is signed in.
  using CurrentUid = std::function<std::optional<std::string>()>;

  static constexpr const char* kCollection = "onboarding";

  OnboardingManager(DocumentStore& documents, CurrentUid currentUid);
  ~OnboardingManager() override;

  /// The first load; the first call starts it, later calls wait for the same one.
  QCoro::Task<> initialized() override;
  /// False after a failed load and without a user; true before anything was loaded.
  bool shouldShowSign(const QString& id) const override;
  /// Adds `id` to the loaded list and starts saving it; does nothing more before the load.
  void markSignAsShown(const QString& id) override;
  /// Keeps `info` as the loaded one and merges it into the user's document.
  QCoro::Task<> save(OnboardingInfo info);
  /// Forgets the loaded list, the first load and the failure.
  void dispose();

  const std::optional<OnboardingInfo>& info() const { return m_info; }
  bool loadFailed() const { return m_loadFailed; }

 private:
  QCoro::Task<> loadInfo(Completer<void> done, int generation);
  QCoro::Task<> saveQuietly(OnboardingInfo info);

  DocumentStore& m_documents;
  CurrentUid m_currentUid;
  std::optional<OnboardingInfo> m_info;
  bool m_loadFailed = false;
  std::optional<Completer<void>> m_firstLoad;
  // Bumped by dispose, so that a load still running for the old state changes nothing.
  int m_generation = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// The record sign-post overlays ask for: the manager the locator holds at that moment.
/// Throws BadStateError when none is registered.
SignPostOnboarding* onboardingFromLocator(ServiceLocator& locator);

}  // namespace meridale
