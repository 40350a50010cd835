#pragma once

#include <functional>

#include "meridale_export.h"
#include "packages/channels/channel_registry.h"

namespace meridale {

/// The event channel on which the host signals a change of the system zone.
inline constexpr const char* kLocalTimezoneChangesChannel = "com.quorrin.local_timezone/changes";

/// Takes the zone-change signal from the registry's channel from now on; the application's
/// start-up calls it once with the host's registry, which must outlive every subscription.
MERIDALE_EXPORT void attachTimezoneSignals(ChannelRegistry& registry);

/// Subscribes to the zone-change signal: `onSignal` runs on the user-interface thread once per
/// event, whatever its payload. The first subscription makes the host start observing, the last
/// cancellation makes it stop. Before `attachTimezoneSignals` the stream is empty: the returned
/// subscription is inactive and nothing is ever called.
EventSubscription timezoneSignals(std::function<void()> onSignal);

}  // namespace meridale
