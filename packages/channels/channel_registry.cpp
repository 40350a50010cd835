/*
 * Finds channels by name, creating each on first request. The maps hold pointers, so a returned
 * reference stays valid while the registry lives, whatever is added later.
 */
#include "packages/channels/channel_registry.h"

namespace meridale {

ChannelRegistry::ChannelRegistry() = default;
ChannelRegistry::~ChannelRegistry() = default;

EventChannel& ChannelRegistry::eventChannel(const QString& name) {
  auto& channel = m_eventChannels[name];
  if (!channel) channel = std::make_unique<EventChannel>(name);
  return *channel;
}

MethodChannel& ChannelRegistry::methodChannel(const QString& name) {
  auto& channel = m_methodChannels[name];
  if (!channel) channel = std::make_unique<MethodChannel>(name);
  return *channel;
}

}  // namespace meridale
