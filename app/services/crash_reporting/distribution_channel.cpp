/*
 * Maps the distribution channel to its text forms and tells store builds from direct downloads.
 */
#include "app/services/crash_reporting/distribution_channel.h"

namespace meridale {

std::string distributionChannelName(DistributionChannel channel) {
  switch (channel) {
    case DistributionChannel::appStore:
      return "appStore";
    case DistributionChannel::firebase:
      return "firebase";
    case DistributionChannel::microsoftStore:
      return "microsoftStore";
    case DistributionChannel::playStore:
      return "playStore";
  }
  // Reached only by a value outside the enum, such as one made by a cast.
  return "firebase";
}

// A channel added to the enum counts as a store unless it is excluded here.
bool isFromStore(DistributionChannel channel) { return channel != DistributionChannel::firebase; }

std::string toString(DistributionChannel channel) {
  return "DistributionChannel." + distributionChannelName(channel);
}

}  // namespace meridale
