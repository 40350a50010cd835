#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace meridale {

class AppManager;
class AuthService;
class DocumentStore;
class FileStore;
class NotificationsReset;

/// Deletes the signed-in user's account: first everything the user keeps in the cloud, then the
/// authentication user, and only after both the sign-out tears the session down. Every step can
/// run again, so a retry after a failure finishes the job.
class AccountDeletion {
 public:
  /// The steps, in order, as the fault hook hears them.
  static constexpr const char* kCheckStep = "check";
  static constexpr const char* kRemindersStep = "reminders";
  static constexpr const char* kEntitiesStep = "entities";
  static constexpr const char* kOnboardingStep = "onboarding";
  static constexpr const char* kPicturesStep = "pictures";
  static constexpr const char* kPushStep = "push";
  static constexpr const char* kAccountStep = "account";
  static constexpr const char* kAuthStep = "auth";

  struct Services {
    AuthService* auth = nullptr;
    DocumentStore* documents = nullptr;
    std::shared_ptr<FileStore> files;
    /// This device's push registration; null when the app has none.
    std::function<NotificationsReset*()> notifications;
    /// The session's store, told while "accounts/<uid>" goes so it does not restore it.
    AppManager* store = nullptr;
    /// Called before each step with its name; what it throws ends the deletion there.
    std::function<void(const std::string& step)> faultHook;
  };

  explicit AccountDeletion(Services services) : m_services(std::move(services)) {}

  /// Fails as the deletion of the authentication user would ("requires-recent-login" when the
  /// last sign-in is too old for a registered user), before anything is deleted.
  QCoro::Task<> checkAllowed();

  /// The check, then the user's reminders, the entities the user owns (others' entities only
  /// drop the user), "onboarding/<uid>", the pictures under "profilePictures/<uid>/", this
  /// device's push registration and "accounts/<uid>", then the authentication user. Throws the
  /// first failure; what was deleted before it stays deleted.
  QCoro::Task<> deleteUserAndData();

  /// The whole deletion as the delete button runs it: the check, then the store's sign-out
  /// with deleteUserAndData (and `signOutOfProviders`) as its deletion step, clearing the
  /// preferences. Throws the check's AuthError, or whatever refused the deletion; in both
  /// cases nothing of the session was torn down.
  QCoro::Task<> deleteAccount(AppManager& store, QPointer<QWidget> context,
                              std::function<QCoro::Task<>()> signOutOfProviders);

 private:
  void step(const char* name) const;
  QCoro::Task<> deleteReminders(std::string uid);
  QCoro::Task<> leaveOrDeleteEntities(std::string uid);

  Services m_services;
};

}  // namespace meridale
