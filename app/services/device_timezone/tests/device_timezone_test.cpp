/*
 * Checks how the device zone is resolved and the two functions that put it into a user entity or
 * keep it out. No test reads the machine's own zone: each resolve gets a resolver that returns a
 * fixed zone or throws, so the outcome rests on the loaded zone database and not on the device.
 */
#include "app/services/device_timezone/device_timezone.h"

#include <gtest/gtest.h>

#include "packages/core/geo_name_model.h"
#include "packages/local_timezone/local_timezone_exception.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

class DeviceTimezoneTest : public ::testing::Test {
 protected:
  // Runs once before the first test; timezoneModelFromDevice() looks zone names up in this
  // database.
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  static Entity user(LocationModelPtr location, std::string name = "Me") {
    return Entity("user-1", "uid", {}, std::move(location), {.name = std::move(name)});
  }

  static DeviceTimezoneResolver reporting(ResolvedLocalTimezonePtr zone) {
    return [zone] { return zone; };
  }
};

TEST_F(DeviceTimezoneTest, NamedZoneKnownToTheDatabaseBecomesAModel) {
  // Only the third name is Europe/Kyiv, so the model's name shows that the canonical name was used
  // and not the reported spelling.
  const auto resolution = resolveDeviceTimezoneWithDiagnostics(
      reporting(std::make_shared<NamedLocalTimezone>("Europe/Kiev", "Europe/Kiev", "Europe/Kyiv")));
  ASSERT_TRUE(resolution.model);
  EXPECT_FALSE(resolution.failure);
  EXPECT_EQ(resolution.model->timezone(), "Europe/Kyiv");
  EXPECT_FALSE(resolution.model->latitude());
}

TEST_F(DeviceTimezoneTest, UnusableZonesFailWithTheSystemValue) {
  // Two different refusals: an offset zone is no NamedLocalTimezone (5 h 30 min = 330 minutes),
  // and Mars/Olympus is named but not in the database.
  const ResolvedLocalTimezonePtr zones[] = {
      std::make_shared<OffsetLocalTimezone>("GMT+0530", std::chrono::minutes(330)),
      std::make_shared<NamedLocalTimezone>("Mars/Olympus", "Mars/Olympus", "Mars/Olympus"),
  };
  for (const auto& zone : zones) {
    const auto resolution = resolveDeviceTimezoneWithDiagnostics(reporting(zone));
    EXPECT_FALSE(resolution.model);
    ASSERT_TRUE(resolution.failure);
    EXPECT_EQ(resolution.failure->systemValue, zone->raw());
    // Nothing was thrown, so error and trace stay empty and the description falls back to the
    // fixed text.
    EXPECT_FALSE(resolution.failure->error);
    EXPECT_FALSE(resolution.failure->stackTrace);
    EXPECT_EQ(resolution.failure->errorDescription(), "The returned timezone cannot be used.");
  }
}

TEST_F(DeviceTimezoneTest, ThrowingResolverFailsWithTheError) {
  const auto resolution = resolveDeviceTimezoneWithDiagnostics([]() -> ResolvedLocalTimezonePtr {
    throw LocalTimezoneUnavailableException("linux", "no zone");
  });
  ASSERT_TRUE(resolution.failure);
  // The resolver threw before a zone came back, so there is no raw value to show.
  EXPECT_FALSE(resolution.failure->systemValue);
  EXPECT_TRUE(resolution.failure->error);
  EXPECT_TRUE(resolution.failure->stackTrace);
  EXPECT_EQ(resolution.failure->errorDescription(),
            "LocalTimezoneUnavailableException: No IANA timezone could be resolved on linux: "
            "no zone");
}

TEST_F(DeviceTimezoneTest, ShownUserTakesTheDeviceZoneOnlyWhenItDiffers) {
  const auto device = std::make_shared<TimezoneModel>("Europe/Kyiv");
  const auto paris = user(std::make_shared<TimezoneModel>("Europe/Paris"));
  // A place with coordinates in the device's own zone, to show that equal zone names keep the
  // stored place and don't swap in the bare zone.
  const auto place = user(
      std::make_shared<GeoNameModel>(703448, "Kyiv", "Ukraine", "UA", "Europe/Kyiv", 50.45, 30.52));

  const Entity shown = effectiveUserForDeviceTimezone(paris, true, device);
  EXPECT_EQ(*shown.userLocation(), *device);
  // Name and id must survive the copy; only the location changes.
  EXPECT_EQ(shown.name(), "Me");
  EXPECT_EQ(shown.id(), "user-1");

  // Already in the device's zone, flag off, or no device model: shown as stored.
  EXPECT_EQ(effectiveUserForDeviceTimezone(place, true, device).userLocation(),
            place.userLocation());
  EXPECT_EQ(effectiveUserForDeviceTimezone(paris, false, device).userLocation(),
            paris.userLocation());
  EXPECT_EQ(effectiveUserForDeviceTimezone(paris, true, nullptr).userLocation(),
            paris.userLocation());
}

TEST_F(DeviceTimezoneTest, SavedUserKeepsTheStoredLocation) {
  const auto stored = user(std::make_shared<TimezoneModel>("Europe/Paris"));
  // The edited user carries the device zone and a new name: saving must keep the name but go back
  // to Europe/Paris.
  const auto toSave = user(std::make_shared<TimezoneModel>("Europe/Kyiv"), "Renamed");

  const Entity saved = persistableUserWithManualTimezone(toSave, true, stored);
  EXPECT_EQ(saved.userLocation(), stored.userLocation());
  EXPECT_EQ(saved.name(), "Renamed");

  EXPECT_EQ(persistableUserWithManualTimezone(toSave, false, stored).userLocation(),
            toSave.userLocation());
  // Without a stored user there is no earlier location to restore, so the entity is saved as it
  // is.
  EXPECT_EQ(persistableUserWithManualTimezone(toSave, true, std::nullopt).userLocation(),
            toSave.userLocation());
}

}  // namespace
}  // namespace meridale
