/*
 * Supplies the share tests with entities in fixed places, an open settings box and a wall clock
 * that stands still until it is advanced. A fixture derives from the base class, whose constructor
 * replaces the global wall clock and whose destructor restores it; the box lives in a temporary
 * folder.
 */
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

#include "app/settings_boxes/settings_box.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"
#include "packages/core/entity.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

// Entities, a "settings" box and a wall clock pinned at 2026-12-14 09:30:44.123 UTC (10:30 in
// Berlin) for the share tests.
namespace meridale::share_test {

inline constexpr std::int64_t kPinnedMs = 1797240644123;

inline Entity person(const std::string& id, LocationModelPtr where,
                     std::optional<std::string> name = std::nullopt) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::move(where),
                {.name = std::move(name), .colorKey = "peacock", .iconKey = "work"});
}

inline LocationModelPtr berlin() {
  return std::make_shared<GeoNameModel>(2950159, "Berlin", "Germany", "DE", "Europe/Berlin",
                                        52.52437, 13.41053);
}
inline LocationModelPtr tokyo() {
  return std::make_shared<GeoNameModel>(1850147, "Tokyo", "Japan", "JP", "Asia/Tokyo", 35.6895,
                                        139.69171);
}
inline LocationModelPtr zoneOnly(const std::string& name) {
  return std::make_shared<TimezoneModel>(name);
}
// The text is not parsed, so it has to agree with the minutes by hand: "UTC-05:00" goes with -300.
inline LocationModelPtr offsetOf(const std::string& abbr, const std::string& text, int minutes) {
  return std::make_shared<TimezoneOffsetModel>(AbbrUTCOffset{abbr, abbr, text, minutes}, minutes);
}

/// A temporary "settings" box and the pinned wall clock, undone at the end.
class ShareTestBase {
 public:
  ShareTestBase()
      : m_boxes(m_dir.path()),
        box(*test::runTask(m_boxes.openBox(SettingsBox::kBoxName))),
        settings(box) {
    ZoneDatabase::load();
    test::runTask(settings.set(SettingsBox::kSliderSoundEffects, false));
    test::runTask(settings.set(SettingsBox::kLocalePreference, QString("en")));
    time = std::make_unique<test::VirtualTime>(kPinnedMs);
    WallClock::setEnvironment(time->environment());
  }
  // Runs before the members are destroyed, so the global clock returns to Qt's while `time` still
  // exists.
  ~ShareTestBase() { WallClock::setEnvironment(WallClockEnvironment::qtDefault()); }

 private:
  // The order of the members counts: the folder comes first, then the store opened in it, then the
  // box and its settings. They are destroyed the other way round.
  QTemporaryDir m_dir{test::tempRoot() + "/share-XXXXXX"};
  BoxStore m_boxes;

 public:
  Box& box;
  SettingsBox settings;
  std::unique_ptr<test::VirtualTime> time;
};

}  // namespace meridale::share_test
