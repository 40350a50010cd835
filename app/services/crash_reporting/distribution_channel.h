#pragma once

#include <string>

namespace meridale {

/// Where a build is distributed from.
enum class DistributionChannel { appStore, firebase, microsoftStore, playStore };

/// This build's channel: direct download.
inline constexpr DistributionChannel distributionChannel = DistributionChannel::firebase;

/// The value's name ("firebase").
std::string distributionChannelName(DistributionChannel channel);
/// True for the store channels, whose stores deliver updates.
bool isFromStore(DistributionChannel channel);
/// "DistributionChannel." followed by the name.
std::string toString(DistributionChannel channel);

}  // namespace meridale
