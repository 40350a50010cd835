/*
 * Pins down the values of TimeControlsStore and, above all, which changed signals each update
 * sends. Table rows give a starting state, one setCustomDateTime call, the expected state and the
 * expected signal counts, which a Recorder collects through one spy per signal. The remaining
 * tests cover the user's own zone, a Reaction that reads two values together, the direct
 * assignments and the text form.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "app/ui/tests/zone_fixtures.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

constexpr std::int64_t kInstant = 1'800'000'000'000;

// The table names its values; they are made once the zone database is loaded.
enum class M { none, t, t2, tInOslo };
// The two entities differ in id and in zone, so going from one to the other must move the focal
// location as well.
enum class E { none, e, f };

std::optional<ZonedMoment> moment(M m) {
  switch (m) {
    case M::none:
      return std::nullopt;
    case M::t:
      return ZonedMoment{kInstant, test::zone("Asia/Tokyo")};
    case M::t2:
      // Same zone as t but a later instant, while tInOslo keeps the instant and changes the zone.
      // Each of them differs from t in one part only.
      return ZonedMoment{kInstant + 360'000, test::zone("Asia/Tokyo")};
    case M::tInOslo:
      return ZonedMoment{kInstant, test::zone("Europe/Oslo")};
  }
  return std::nullopt;
}

std::optional<Entity> entity(E e) {
  switch (e) {
    case E::none:
      return std::nullopt;
    case E::e:
      return test::entityIn("e", "Asia/Tokyo");
    case E::f:
      return test::entityIn("f", "Europe/Oslo");
  }
  return std::nullopt;
}

// Counts each value's changed signal.
struct Recorder {
  // The spies count from here on, so build this after the store has its starting values.
  explicit Recorder(TimeControls& store)
      : moment(&store, &TimeControls::customDateTimeChanged),
        entity(&store, &TimeControls::focalEntityChanged),
        focal(&store, &TimeControls::focalLocationChanged),
        custom(&store, &TimeControls::isCustomChanged),
        mine(&store, &TimeControls::myLocationChanged) {}
  // The order is part of the contract: StoreCase::notified and the literal lists in the tests use
  // the same one.
  std::vector<int> counts() const {
    return {int(moment.count()), int(entity.count()), int(focal.count()), int(custom.count()),
            int(mine.count())};
  }
  QSignalSpy moment, entity, focal, custom, mine;
};

struct StoreCase {
  const char* name;
  // The first pair seeds the store, the second is passed to setCustomDateTime, and the third is
  // what the store must hold afterwards.
  M fromMoment;
  E fromEntity;
  M time;
  E entity;
  M wantMoment;
  E wantEntity;
  // moment, entity, focal zone, isCustom, my zone
  std::vector<int> notified;
};

class TimeControlsStoreTest : public testing::TestWithParam<StoreCase> {};

TEST_P(TimeControlsStoreTest, SetCustomDateTime) {
  const StoreCase& c = GetParam();
  // Seeding through the constructor keeps the starting state out of the counts.
  TimeControlsStore store({test::zone("Europe/Paris"), moment(c.fromMoment), entity(c.fromEntity)});
  Recorder recorder(store);
  store.setCustomDateTime(moment(c.time), entity(c.entity));
  const auto want = entity(c.wantEntity);
  EXPECT_EQ(store.customDateTime(), moment(c.wantMoment));
  EXPECT_EQ(store.focalEntity(), want);
  // In every row the store is custom exactly when an entity is expected; a moment alone is not
  // enough.
  EXPECT_EQ(store.isCustom(), want.has_value());
  // An empty name stands for no zone on both sides, so the null location is never dereferenced.
  EXPECT_EQ(store.focalLocation() ? store.focalLocation()->name() : "",
            want ? want->location()->name() : "");
  EXPECT_EQ(recorder.counts(), c.notified);
}

// A signal is due only when its own value changes. In OtherEntitySameMoment the entity goes from e
// to f and the zone from Tokyo to Oslo, giving 1 and 1, while the moment and isCustom stay as they
// were and give 0. A reset without a moment drops the entity too, even though f is passed along.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeControlsStoreTest,
    testing::Values(
        StoreCase{"PickOnFreshStore", M::none, E::none, M::t, E::e, M::t, E::e, {1, 1, 1, 1, 0}},
        StoreCase{
            "ResetIgnoresEntity", M::t, E::e, M::none, E::f, M::none, E::none, {1, 1, 1, 1, 0}},
        StoreCase{"MomentWithoutEntityIsNotCustom",
                  M::none,
                  E::none,
                  M::t,
                  E::none,
                  M::t,
                  E::none,
                  {1, 0, 0, 0, 0}},
        StoreCase{"NewMomentSameEntity", M::t, E::e, M::t2, E::e, M::t2, E::e, {1, 0, 0, 0, 0}},
        // The table's values are fresh copies: equal by value, not by identity.
        StoreCase{"SamePick", M::t, E::e, M::t, E::e, M::t, E::e, {0, 0, 0, 0, 0}},
        StoreCase{"SameInstantOtherZone",
                  M::t,
                  E::e,
                  M::tInOslo,
                  E::e,
                  M::tInOslo,
                  E::e,
                  {1, 0, 0, 0, 0}},
        StoreCase{"OtherEntitySameMoment", M::t, E::e, M::t, E::f, M::t, E::f, {0, 1, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeControlsTest, MyLocationComparesByName) {
  TimeControlsStore store({test::zone("Europe/Paris")});
  Recorder recorder(store);
  store.setMyLocation(test::zone("Europe/Paris"));
  // Null is ignored and leaves Paris in place, so readers can rely on having a zone.
  store.setMyLocation(nullptr);
  EXPECT_EQ(recorder.counts(), (std::vector<int>{0, 0, 0, 0, 0}));
  store.setMyLocation(test::zone("Asia/Tokyo"));
  EXPECT_EQ(store.myLocation()->name(), "Asia/Tokyo");
  EXPECT_EQ(recorder.counts(), (std::vector<int>{0, 0, 0, 0, 1}));
  // The constructor has no earlier zone to keep, so there null is an error.
  EXPECT_THROW(TimeControlsStore({nullptr}), std::invalid_argument);
}

TEST(TimeControlsTest, ReactionSeesMomentAndEntityOfOnePick) {
  const auto kT = moment(M::t), kT2 = moment(M::t2);
  TimeControlsStore store({test::zone("Europe/Paris"), kT, entity(E::f)});
  using Seen = std::pair<std::optional<ZonedMoment>, std::optional<std::string>>;
  // Declared before the reaction that writes to it, so it outlives that reaction.
  std::vector<Seen> seen;
  Reaction<Seen> reaction(
      [&] {
        const auto entity = store.focalEntity();
        return Seen{store.customDateTime(), entity ? std::optional(entity->id()) : std::nullopt};
      },
      [&](const Seen& value) { seen.push_back(value); });
  store.setCustomDateTime(kT2, entity(E::e));
  store.setCustomDateTime({}, entity(E::e));
  // One entry per call, each with both new values. A store that announced the moment before
  // updating the entity would add a mixed pair such as kT2 with "f". The starting pair is not
  // reported.
  EXPECT_EQ(seen, (std::vector<Seen>{{kT2, "e"}, {std::nullopt, std::nullopt}}));
}

TEST(TimeControlsTest, DirectAssignmentsAndTextForm) {
  TimeControlsStore store({test::zone("Europe/Paris")});
  Recorder recorder(store);
  // These setters change one value each; repeating an equal entity sends nothing, so the entity
  // count stays at 1.
  store.assignFocalEntity(entity(E::e));
  store.assignFocalEntity(entity(E::e));
  store.assignCustomDateTime(ZonedMoment{0, test::zone("UTC")});
  // Two effective assignments, yet isCustom flips only once.
  EXPECT_EQ(recorder.counts(), (std::vector<int>{1, 1, 1, 1, 0}));
  const QStringList lines = store.toString().split('\n');
  // Stops here on a wrong line count, since the checks below index the list.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], "customDateTime: 1970-01-01T00:00:00+00:00 (UTC),");
  EXPECT_TRUE(lines[1].startsWith("focalEntity: {")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "myLocation: Europe/Paris,");
  EXPECT_EQ(lines[3], "focalLocation: Asia/Tokyo,");
  EXPECT_EQ(lines[4], "isCustom: true");
}

}  // namespace
}  // namespace meridale
