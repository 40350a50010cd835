#pragma once

#include <QString>
#include <map>
#include <memory>

#include "meridale_export.h"
#include "packages/channels/event_channel.h"
#include "packages/channels/method_channel.h"

namespace meridale {

/// The channels between the host and the application, by name. The host creates one registry,
/// registers its handlers on it and hands it to the application; both sides then reach the same
/// channel object through the same name. Used on the user-interface thread only.
class MERIDALE_EXPORT ChannelRegistry {
 public:
  ChannelRegistry();
  ~ChannelRegistry();
  ChannelRegistry(const ChannelRegistry&) = delete;
  ChannelRegistry& operator=(const ChannelRegistry&) = delete;

  /// The event channel of that name, created on first use.
  EventChannel& eventChannel(const QString& name);

  /// The method channel of that name, created on first use.
  MethodChannel& methodChannel(const QString& name);

 private:
  std::map<QString, std::unique_ptr<EventChannel>> m_eventChannels;
  std::map<QString, std::unique_ptr<MethodChannel>> m_methodChannels;
};

}  // namespace meridale
