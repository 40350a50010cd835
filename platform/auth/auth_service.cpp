#include "platform/auth/auth_service.h"

#include <QPointer>

namespace meridale {

QMetaObject::Connection AuthService::subscribeAuthState(
    QObject* context, std::function<void(const std::optional<AuthUser>&)> callback) {
  auto connection = connect(this, &AuthService::authStateChanged, context,
                            [this, callback] { callback(currentUser()); });
  // A copy of the connection tells whether the subscriber has ended it meanwhile.
  QMetaObject::invokeMethod(
      context,
      [this, callback, connection, alive = QPointer<AuthService>(this)] {
        if (alive && connection) callback(currentUser());
      },
      Qt::QueuedConnection);
  return connection;
}

}  // namespace meridale
