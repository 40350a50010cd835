#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace meridale {

/// A failure of the messaging service, with its code ("apns-token-not-set").
class MessagingError : public std::runtime_error {
 public:
  MessagingError(std::string code, const std::string& message)
      : std::runtime_error(message), m_code(std::move(code)) {}
  const std::string& code() const { return m_code; }

 private:
  std::string m_code;
};

/// Whether the user lets the application notify.
enum class AuthorizationStatus { notDetermined, denied, authorized, provisional };

/// The text form, "AuthorizationStatus." followed by the value's name.
std::string toString(AuthorizationStatus status);

/// The notification settings the messaging service reports.
struct MessagingNotificationSettings {
  AuthorizationStatus authorizationStatus = AuthorizationStatus::notDetermined;
  /// Denied for good: only the settings can change it.
  bool permanentlyDenied = false;
};

/// A push message: its data entries (the payload under "data").
struct RemoteMessage {
  std::optional<std::string> messageId;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
};

/// Push messaging of this device: its tokens, the permission to notify and the messages that
/// reach it. Failures of the token operations are MessagingError.
class MessagingService : public QObject {
  Q_OBJECT
 public:
  using BackgroundHandler = std::function<QCoro::Task<>(RemoteMessage)>;

  virtual bool isSupported() const = 0;
  virtual QCoro::Task<MessagingNotificationSettings> getNotificationSettings() = 0;
  /// Asks for alert, badge and sound; answers the settings afterwards.
  virtual QCoro::Task<MessagingNotificationSettings> requestPermission() = 0;
  /// The device's push token, made on first use.
  virtual QCoro::Task<std::optional<std::string>> getToken() = 0;
  /// The Apple push token behind it, or none while it has not arrived.
  virtual QCoro::Task<std::optional<std::string>> getAPNSToken() = 0;
  /// Drops the device token; the next getToken makes a new one and announces it.
  virtual QCoro::Task<> deleteToken() = 0;
  /// The message that launched the application, or none.
  virtual QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() = 0;
  /// Runs `handler` for each message that arrives while the application is not in front.
  virtual void onBackgroundMessage(BackgroundHandler handler) = 0;

 signals:
  void tokenRefreshed(const QString& token);
  /// A message that arrived while the application is in front.
  void foregroundMessage(const meridale::RemoteMessage& message);
  /// A message whose notification the user opened.
  void messageOpenedApp(const meridale::RemoteMessage& message);
  /// The background handler finished a message (on this object's thread).
  void backgroundMessageHandled();
};

}  // namespace meridale
