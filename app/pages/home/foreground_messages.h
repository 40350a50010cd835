#pragma once

#include <QObject>

#include "platform/messaging/messaging_service.h"

namespace meridale {

/// The push messages received while the app is in front, as this device's messaging reports
/// them; the home page prints each one.
class ForegroundMessages : public QObject {
  Q_OBJECT
 public:
  /// A stream that only its owner feeds.
  ForegroundMessages() = default;
  /// Follows the foreground messages of `messaging`, which must outlive it.
  explicit ForegroundMessages(MessagingService& messaging);

 signals:
  void received(const meridale::RemoteMessage& message);
};

}  // namespace meridale
