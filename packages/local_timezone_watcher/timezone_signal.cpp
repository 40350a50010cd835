#include "packages/local_timezone_watcher/timezone_signal.h"

namespace meridale {
namespace {

// The host's channel, kept for the life of the process once attached.
EventChannel*& signalChannel() {
  static EventChannel* channel = nullptr;
  return channel;
}

}  // namespace

void attachTimezoneSignals(ChannelRegistry& registry) {
  signalChannel() = &registry.eventChannel(QString::fromLatin1(kLocalTimezoneChangesChannel));
}

EventSubscription timezoneSignals(std::function<void()> onSignal) {
  EventChannel* channel = signalChannel();
  if (channel == nullptr) return {};
  return channel->listen([onSignal = std::move(onSignal)](const QVariant&) { onSignal(); });
}

}  // namespace meridale
