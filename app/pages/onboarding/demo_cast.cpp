/*
 * Picks two cities from a pool by how far their clocks are from the user's, and wraps them as a
 * person and a place entity. Each city's zone is resolved first, then its offset from the user
 * decides which of two groups it can be drawn from. An empty group falls back to the most extreme
 * city, and a pool that is too small to a fixed pair. The generator belongs to the caller, so the
 * order and number of draws decide what a given seed yields.
 */
#include "app/pages/onboarding/demo_cast.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "packages/vell_logger/vell_logger.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

constexpr const char* kDemoOwner = "onboarding-demo-";
// Both limits are inclusive. `kPlaceBehind` is kept positive and negated where it is compared.
constexpr std::chrono::hours kPersonAhead{7};
constexpr std::chrono::hours kPlaceBehind{3};

// Takes its arguments in the order the table reads best, country first, and reorders them for the
// model, which wants the id and name first.
GeoNameModel demoCity(std::string country, std::string code, std::int64_t id, std::string name,
                      std::string zone, double latitude, double longitude,
                      std::vector<std::string> intermediate = {}) {
  return GeoNameModel(id, std::move(name), std::move(country), std::move(code), std::move(zone),
                      latitude, longitude, std::move(intermediate));
}

// The first city of the full table in `zone`.
const GeoNameModel& tableCityIn(const std::string& zone) {
  // Looks in the full table, not in the pool a caller passed. The result is dereferenced
  // unchecked, so `zone` must be one of the table's.
  const auto& cities = onboardingDemoCities();
  return *std::find_if(cities.begin(), cities.end(),
                       [&](const GeoNameModel& city) { return city.timezone() == zone; });
}

// `size` must be at least 1: the bounds are inclusive, and for 0 the unsigned `size - 1` would
// wrap to the largest value.
std::size_t drawIndex(std::mt19937& random, std::size_t size) {
  return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
}

// A kept city with its offset from the user's.
struct DemoCandidate {
  // Points into the caller's city list, which must stay unchanged while candidates are in use.
  const GeoNameModel* city;
  // Positive when the city's clock is ahead of the user's, negative when behind.
  std::chrono::seconds difference;
};

// The first candidate with the largest (or smallest) difference, leaving `skip` out.
const DemoCandidate* extremeCandidate(const std::vector<DemoCandidate>& candidates, bool largest,
                                      const GeoNameModel* skip = nullptr) {
  // Stays null if no candidate is left after skipping.
  const DemoCandidate* best = nullptr;
  for (const DemoCandidate& candidate : candidates) {
    // Compares addresses, not contents, so an equal city stored elsewhere in the list is not
    // skipped.
    if (candidate.city == skip) continue;
    if (!best || (largest ? candidate.difference > best->difference
                          : candidate.difference < best->difference))
      best = &candidate;
  }
  return best;
}

}  // namespace

const std::vector<DemoCastMember>& onboardingDemoCastMembers() {
  static const std::vector<DemoCastMember> members = {
      {"assets/demo_face_1.jpg", "Lina Marlow"},  {"assets/demo_face_2.jpg", "Tomas Reyvik"},
      {"assets/demo_face_3.jpg", "Aiko Brenner"}, {"assets/demo_face_4.jpg", "Noah Okafor"},
      {"assets/demo_face_5.jpg", "Mira Castell"},
  };
  return members;
}

const std::vector<GeoNameModel>& onboardingDemoCities() {
  // Reordering the rows changes which city a given seed draws and which one wins a tie.
  static const std::vector<GeoNameModel> cities = {
      demoCity("United States", "US", 5856195, "Honolulu", "Pacific/Honolulu", 21.30694, -157.85833,
               {"Hawaii"}),
      demoCity("United States", "US", 5368361, "Los Angeles", "America/Los_Angeles", 34.05223,
               -118.24368, {"California"}),
      demoCity("United States", "US", 5128581, "New York", "America/New_York", 40.71427, -74.00597,
               {"New York"}),
      demoCity("Brazil", "BR", 3451190, "Rio de Janeiro", "America/Sao_Paulo", -22.90278, -43.2075),
      demoCity("United Kingdom", "GB", 2643743, "London", "Europe/London", 51.50853, -0.12574),
      demoCity("Germany", "DE", 2950159, "Berlin", "Europe/Berlin", 52.52437, 13.41053),
      demoCity("Kenya", "KE", 184745, "Nairobi", "Africa/Nairobi", -1.28333, 36.81667),
      demoCity("India", "IN", 1275339, "Mumbai", "Asia/Kolkata", 19.07283, 72.88261,
               {"Maharashtra"}),
      demoCity("Japan", "JP", 1850147, "Tokyo", "Asia/Tokyo", 35.6895, 139.69171),
      demoCity("Australia", "AU", 2147714, "Sydney", "Australia/Sydney", -33.86785, 151.20732),
  };
  return cities;
}

Entity buildOnboardingDemoPerson(const GeoNameModel& city, const DemoCastMember& member) {
  // The entity gets its own copy of the city, so it does not depend on the pool's lifetime.
  return Entity("onboarding-demo-person", kDemoOwner, {}, std::make_shared<GeoNameModel>(city),
                {.name = member.name,
                 .colorKey = "peacock",
                 .iconKey = "face1",
                 .photoUrl = member.portraitAsset,
                 .photoSource = PhotoSource::custom,
                 .nameSource = NameSource::custom});
}

Entity buildOnboardingDemoPlace(const GeoNameModel& city) {
  // Unlike the person, the place is given no name, icon or photo.
  return Entity("onboarding-demo-place", kDemoOwner, {}, std::make_shared<GeoNameModel>(city),
                {.colorKey = "tangerine",
                 .photoSource = PhotoSource::custom,
                 .nameSource = NameSource::custom});
}

DemoCast pickOnboardingDemoCast(std::chrono::seconds userOffset, std::mt19937& random,
                                std::int64_t nowMs, const std::vector<GeoNameModel>& cities) {
  std::vector<DemoCandidate> kept;
  for (const GeoNameModel& city : cities) {
    const ZonePtr zone = ZoneDatabase::current().find(city.timezone());
    if (!zone) {
      VellLogger::warning<DemoCast>("Skipping onboarding demo city " + city.name() + ": " +
                                    city.timezone() + " did not resolve");
      continue;
    }
    // The offset is taken at `nowMs`, so daylight saving counts. For a user at UTC+1, Tokyo gives
    // 32400 - 3600 = 28800 s, 8 hours ahead, and Honolulu -36000 - 3600 = -39600 s, 11 hours
    // behind.
    kept.push_back({&city, zone->periodAt(nowMs).offset - userOffset});
  }
  const auto& members = onboardingDemoCastMembers();
  // Drawn before the pool size is checked, so the fixed pair gets a random member too.
  const DemoCastMember& member = members[drawIndex(random, members.size())];
  // Two cities are the least that lets person and place differ.
  if (kept.size() < 2) {
    VellLogger::warning<DemoCast>("Onboarding demo pool collapsed to " +
                                  std::to_string(kept.size()) + " cities; using the fixed pair.");
    return {buildOnboardingDemoPerson(tableCityIn("Asia/Tokyo"), member),
            buildOnboardingDemoPlace(tableCityIn("Pacific/Honolulu"))};
  }

  std::vector<const DemoCandidate*> ahead, behind;
  for (const DemoCandidate& candidate : kept) {
    if (candidate.difference >= kPersonAhead) ahead.push_back(&candidate);
    if (candidate.difference <= -kPlaceBehind) behind.push_back(&candidate);
  }
  // For a user in Tokyo no city of the table is 7 hours ahead, so the furthest ahead, Sydney, is
  // taken. This path uses no random draw.
  const DemoCandidate* person =
      ahead.empty() ? extremeCandidate(kept, true) : ahead[drawIndex(random, ahead.size())];
  const DemoCandidate* place =
      behind.empty() ? extremeCandidate(kept, false) : behind[drawIndex(random, behind.size())];
  // The two groups cannot overlap, so a clash comes from a fallback. With two cities both 8 hours
  // ahead, the place falls back to the first; if the person drew that one, the place becomes the
  // second. At least two candidates were kept, so the result is not null.
  if (place->city == person->city) place = extremeCandidate(kept, false, person->city);
  return {buildOnboardingDemoPerson(*person->city, member), buildOnboardingDemoPlace(*place->city)};
}

}  // namespace meridale
