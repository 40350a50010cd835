#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "packages/core/entity.h"
#include "packages/core/geo_name_model.h"

namespace meridale {

/// One made-up person of the demo: a portrait asset and a name.
struct DemoCastMember {
  std::string portraitAsset;
  std::string name;
};

/// The five made-up people, portraits "assets/demo_face_1.jpg" to "assets/demo_face_5.jpg".
const std::vector<DemoCastMember>& onboardingDemoCastMembers();
/// The ten cities the demo picks its person and place from, in table order.
const std::vector<GeoNameModel>& onboardingDemoCities();

/// The demo's two entities: a person far ahead of the user and a place well behind.
struct DemoCast {
  Entity person;
  Entity place;
};

Entity buildOnboardingDemoPerson(const GeoNameModel& city, const DemoCastMember& member);
Entity buildOnboardingDemoPlace(const GeoNameModel& city);

/// Picks the demo cast for a user at `userOffset` at the instant `nowMs`, drawing the cast
/// member, then the person city, then the place city from `random`. Cities whose zone does not
/// resolve are skipped; with fewer than two left, Tokyo and Honolulu are used.
DemoCast pickOnboardingDemoCast(std::chrono::seconds userOffset, std::mt19937& random,
                                std::int64_t nowMs,
                                const std::vector<GeoNameModel>& cities = onboardingDemoCities());

}  // namespace meridale
