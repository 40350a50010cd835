/*
 * Disconnects the filed signal connections scope by scope, then forgets them; destruction takes
 * the same path.
 */
#include "packages/tamsel/stream_subscription_mixin.h"

namespace meridale {

StreamSubscriptionMixin::~StreamSubscriptionMixin() { cancelSubscriptions(); }

void StreamSubscriptionMixin::cancelSubscriptions() {
  for (const auto& [scope, connections] : m_scopes)
    for (const auto& connection : connections) QObject::disconnect(connection);
  m_scopes.clear();
}

}  // namespace meridale
