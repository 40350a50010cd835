#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/app_manager/session_services.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel/timer_source.h"
#include "platform/messaging/messaging_service.h"

namespace meridale {

class NotificationPrompts;

/// The outcome of the check just before a token is sent to the server.
enum class TokenRegistrationVerdict { proceed, tornDown, signedOut, accountChanged };

/// The value's name ("tornDown"), and the text form "TokenRegistrationVerdict.tornDown".
std::string toName(TokenRegistrationVerdict verdict);
std::string toString(TokenRegistrationVerdict verdict);

/// The epoch changed → tornDown; nobody signed in → signedOut; the same user → proceed;
/// another user → accountChanged.
TokenRegistrationVerdict evaluateTokenRegistration(int capturedEpoch,
                                                   const std::string& capturedUid, int currentEpoch,
                                                   const std::optional<std::string>& currentUid);

/// One registration this device made: the token, for whom, and when (UTC ms since the epoch).
struct RegisteredFcmToken {
  std::string token;
  std::string uid;
  std::int64_t updatedAt = 0;

  nlohmann::ordered_json toJson() const;
  friend bool operator==(const RegisteredFcmToken&, const RegisteredFcmToken&) = default;
};

/// How long a registration stays current.
inline constexpr std::int64_t kRegistrationLifetimeMs = 86'400'000;

/// Whether an entry for the token and user is between 0 and 24 hours old at `nowMs`.
bool isTokenRegistrationCurrent(std::int64_t nowMs, const std::vector<RegisteredFcmToken>& entries,
                                const std::string& token, const std::string& uid);

/// The process-wide count of resets; a registration that saw another value is abandoned.
int resetEpoch();

/// Keeps the application server told which push token this device has for the signed-in
/// user, and withdraws it at sign-out. Every operation logs and swallows its failures unless
/// its comment says otherwise.
class NotificationsService : public QObject, public NotificationsReset {
  Q_OBJECT
 public:
  using Post =
      std::function<QCoro::Task<nlohmann::ordered_json>(QString path, nlohmann::ordered_json body)>;
  struct Dependencies {
    MessagingService* messaging = nullptr;
    /// The signed-in user's identifier, or none.
    std::function<std::optional<std::string>()> currentUid;
    /// Posts to the application server with the user's identity token.
    Post post;
    TimerSource* timers = nullptr;                       // Qt's by default
    std::function<std::int64_t()> nowMs;                 // the system clock by default
    std::function<nlohmann::ordered_json()> deviceInfo;  // getDeviceInfo by default
    /// What `requestPermission` asks the user; none asks nothing.
    std::shared_ptr<NotificationPrompts> prompts;
  };

  explicit NotificationsService(Dependencies dependencies);
  ~NotificationsService() override;

  /// Listens to token refreshes when messaging is supported.
  QCoro::Task<> init();
  /// The messaging token and the Apple token behind it; (none, none) when the Apple token never
  /// came. Errors that are not MessagingError propagate.
  QCoro::Task<std::pair<std::optional<std::string>, std::optional<std::string>>> retrieveFcmToken();
  /// Whether this device registered `token` for `uid` less than 24 hours ago.
  QCoro::Task<bool> isRegistrationCurrent(std::string token, std::string uid);
  /// Registers the token for the captured user unless a reset or another sign-in came between.
  QCoro::Task<> onFcmTokenChanged(std::string token, std::optional<std::string> apnsToken,
                                  int capturedEpoch, std::string capturedUid);
  /// Releases every recorded token on the server (with a user), deletes the device token and
  /// forgets the record; stops reacting to refreshes.
  QCoro::Task<> reset(std::optional<std::string> uid) override;
  /// Explains, asks for the permission, then registers; nothing without prompts. Storage and
  /// messaging errors propagate.
  QCoro::Task<> requestPermission(QWidget* context);
  /// Stops listening to refreshes.
  void onDispose();
  /// The service locator's dispose step.
  void dispose() { onDispose(); }

  /// {"os", "id", "name", "model", "arch", "version"} of this computer.
  static nlohmann::ordered_json getDeviceInfo();

  /// The record of registrations; empty (logged) when unreadable.
  static QCoro::Task<std::vector<RegisteredFcmToken>> readRegisteredTokens();

  MessagingService& messaging() const { return *m_deps.messaging; }
  std::optional<std::string> currentUid() const { return m_deps.currentUid(); }

 private:
  QCoro::Task<> onTokenRefreshed(std::string token);
  QCoro::Task<> rememberRegistration(RegisteredFcmToken entry);
  QCoro::Task<std::optional<std::string>> installId();
  QCoro::Task<> sleep(std::chrono::milliseconds delay);

  Dependencies m_deps;
  QMetaObject::Connection m_refreshSubscription;
};

/// The check on every resume: with permission and a signed-in user, registers the token unless
/// it is current. Errors that `retrieveFcmToken` lets through propagate.
QCoro::Task<> checkPermissionsAndRegisterForNotifications(
    ServiceLocator& locator = ServiceLocator::instance());

}  // namespace meridale
