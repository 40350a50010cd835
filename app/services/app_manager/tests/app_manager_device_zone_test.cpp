/*
 * Runs the system timezone option of the store against a fake device. A zone file under a
 * temporary root says which zone the device is in, and FakeHost sends the event that tells the app
 * to look again. Tests go through changeDeviceZone, then compare the user the store shows with the
 * cached and cloud copies, the recorded failure and the labels given to refreshHomeWidgets. The
 * zone provider and the channel registry outlive a single test, so the fixture connects its own
 * parts before building the store and disconnects them once the store is gone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/local_timezone/linux_provider.h"
#include "packages/local_timezone/local_timezone.h"
#include "packages/local_timezone_watcher/timezone_signal.h"
#include "platform/box_store/box_store.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using Json = nlohmann::ordered_json;

// The host's end of the zone-change channel.
class FakeHost : public StreamHandler {
 public:
  void onListen(const QVariant&, EventSink s) override { sink = s; }
  void onCancel(const QVariant&) override { sink.reset(); }
  // The event holds a null QVariant, so the receiver learns that something changed but not the new
  // zone. When nobody listens, the fatal assertion leaves only this method: the test is marked as
  // failed and goes on.
  void signal() const {
    ASSERT_TRUE(sink.has_value());
    sink->success(QVariant());
  }
  std::optional<EventSink> sink;
};

Entity userIn(const char* zone, std::string name = "Ana") {
  return Entity("u1", "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>(zone),
                {.name = std::move(name)});
}

// Returns text even without a user, so a failed comparison prints "none" instead of reading an
// empty optional.
std::string zoneOf(const std::optional<Entity>& user) {
  return user ? user->userLocation()->toJson()["timezone"].get<std::string>() : "none";
}

class AppManagerDeviceZoneTest : public AppManagerTest {
 protected:
  // Hides the base's static method of the same name, so it has to call it; otherwise the zone
  // database would not be loaded for this suite.
  static void SetUpTestSuite() {
    AppManagerTest::SetUpTestSuite();
    attachTimezoneSignals(registry());
  }

  // The base constructor has already built a store without settings. makeStore replaces it at the
  // end, when the provider, the host, the device zone and the sign-in are all in place.
  AppManagerDeviceZoneTest() : boxes(dir.path() + "/boxes") {
    makeZoneRoot();
    settings = runTask(boxes.openBox(SettingsBox::kBoxName));
    LinuxProvider::Sources sources;
    sources.tzVariable = [] { return std::optional<std::string>(); };
    // Nothing here creates this file or the zoneinfo directory, so etc/timezone is the one path
    // with content, and setDeviceZone alone decides the zone.
    sources.localtimePath = path("etc/localtime");
    sources.timezonePath = path("etc/timezone");
    sources.zoneinfoDir = path("usr/share/zoneinfo");
    LocalTimezone::setProvider(std::make_shared<LinuxProvider>(sources));
    channel().setStreamHandler(&host);
    setDeviceZone("Europe/Paris");
    auth.signInAs("u1");
    makeStore();
  }
  // The store goes first because its refresh callback uses this object's members, which would be
  // destroyed before the base destructor got to the store. The handler is then detached because
  // the static registry would keep pointing at a dead host.
  ~AppManagerDeviceZoneTest() override {
    store.reset();
    channel().setStreamHandler(nullptr);
    LocalTimezone::setProvider(nullptr);
  }

  void makeStore() {
    store = std::make_unique<ProbeStore>(
        auth, documents, locator,
        AppManager::Options{.timers = &timers,
                            .settings = settings,
                            .refreshHomeWidgets = [this](std::string label) -> QCoro::Task<> {
                              // Nothing in this body suspends, so the label is in the list by the
                              // time the call returns.
                              refreshes.push_back(std::move(label));
                              co_return;
                            }});
  }

  static ChannelRegistry& registry() {
    static ChannelRegistry channels;
    return channels;
  }
  static EventChannel& channel() {
    return registry().eventChannel(QString::fromLatin1(kLocalTimezoneChangesChannel));
  }

  // A void method of its own because a fatal gtest assertion returns from its function and cannot
  // stand in a constructor.
  void makeZoneRoot() { ASSERT_TRUE(QDir(dir.path()).mkpath("zone-root/etc")); }
  std::string path(const char* relative) const {
    return (dir.path() + "/zone-root/" + relative).toStdString();
  }
  // The device's zone as /etc/timezone names it; none makes it unreadable.
  void setDeviceZone(std::optional<std::string> zone) {
    QFile file(QString::fromStdString(path("etc/timezone")));
    if (!zone) {
      file.remove();
      return;
    }
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is closed when this method returns, so the new name is on disk before
    // changeDeviceZone signals.
    file.write(QByteArray::fromStdString(*zone + "\n"));
  }
  // The device zone changes and the host says so.
  void changeDeviceZone(std::optional<std::string> zone) {
    setDeviceZone(std::move(zone));
    host.signal();
  }

  // A signed-in user whose cached and cloud copies are `user`.
  void signedInAs(const Entity& user) {
    cache("u1", account("u1"), user);
    runTask(documents.set("entities", "u1", user.toJson()));
    // Last, because it reads what cache() stored above. The cloud copy is there for the edits that
    // cloudUser() reads back.
    runTask(store->_initFromCache());
  }

  Json cloudUser() {
    return runTask(documents.get("entities", "u1", DocumentStore::Source::server)).data;
  }

  BoxStore boxes;
  Box* settings = nullptr;
  FakeHost host;
  std::vector<std::string> refreshes;
};

TEST_F(AppManagerDeviceZoneTest, ShowsTheDeviceZoneButKeepsTheStoredLocation) {
  signedInAs(userIn("America/New_York"));
  runTask(store->setUseSystemTimezone(true));
  EXPECT_TRUE(SettingsBox(*settings).get(SettingsBox::kUseSystemTimezone, false));
  EXPECT_EQ(zoneOf(store->user()), "Europe/Paris");
  EXPECT_EQ(zoneOf(Entity::fromJson(Json::parse(stored("user")->toStdString()))),
            "America/New_York");

  // A name edit from the screen, which shows the device zone, sends the stored location.
  EXPECT_TRUE(runTask(store->updateUser(store->user()->copyWith({.name = "Bea"}), true)));
  EXPECT_EQ(cloudUser()["name"], "Bea");
  EXPECT_EQ(cloudUser()["userLocation"]["timezone"], "America/New_York");
  EXPECT_EQ(zoneOf(store->user()), "Europe/Paris");

  // While the option is on, a manual location is refused: the call returns false and the cloud
  // keeps New York.
  EXPECT_FALSE(
      runTask(store->updateManualUserLocation(std::make_shared<TimezoneModel>("Asia/Tokyo"))));
  EXPECT_EQ(cloudUser()["userLocation"]["timezone"], "America/New_York");

  // Switching off drops both the detected zone and any failure, and the stored location shows
  // again.
  runTask(store->setUseSystemTimezone(false));
  EXPECT_FALSE(store->autoDetectedTimezone());
  EXPECT_FALSE(store->autoDetectedTimezoneFailure());
  EXPECT_EQ(zoneOf(store->user()), "America/New_York");
  // One refresh for each switch; the name edit and the refused location add none.
  EXPECT_EQ(refreshes, (std::vector<std::string>{"setUseSystemTimezone", "setUseSystemTimezone"}));
}

TEST_F(AppManagerDeviceZoneTest, DeviceZoneEqualToTheStoredOneShowsTheStoredUser) {
  signedInAs(userIn("Europe/Paris"));
  runTask(store->setUseSystemTimezone(true));
  EXPECT_EQ(store->user(), userIn("Europe/Paris"));
}

TEST_F(AppManagerDeviceZoneTest, UnusableZonesKeepTheLastGoodOne) {
  signedInAs(userIn("America/New_York"));
  runTask(store->setUseSystemTimezone(true));

  changeDeviceZone("Asia/Tokyo");
  EXPECT_EQ(zoneOf(store->user()), "Asia/Tokyo");
  EXPECT_EQ(refreshes.back(), "System timezone changed");

  // This text can be read but names no usable zone, so the failure carries it as systemValue and
  // the user stays in Tokyo.
  changeDeviceZone("Mars/Olympus");
  ASSERT_TRUE(store->autoDetectedTimezoneFailure());
  EXPECT_EQ(store->autoDetectedTimezoneFailure()->systemValue, "Mars/Olympus");
  EXPECT_EQ(store->autoDetectedTimezoneFailure()->errorDescription(),
            "The returned timezone cannot be used.");
  EXPECT_TRUE(logged("The device timezone is unavailable or unsupported."));
  EXPECT_EQ(zoneOf(store->user()), "Asia/Tokyo");

  // Here nothing can be read: the failure has an error and no systemValue.
  changeDeviceZone(std::nullopt);
  ASSERT_TRUE(store->autoDetectedTimezoneFailure());
  EXPECT_FALSE(store->autoDetectedTimezoneFailure()->systemValue);
  EXPECT_TRUE(store->autoDetectedTimezoneFailure()->error);
  EXPECT_TRUE(logged("The device timezone became unavailable."));
  EXPECT_EQ(zoneOf(store->user()), "Asia/Tokyo");

  changeDeviceZone("Europe/Paris");
  EXPECT_FALSE(store->autoDetectedTimezoneFailure());
  EXPECT_EQ(zoneOf(store->user()), "Europe/Paris");
}

TEST_F(AppManagerDeviceZoneTest, SwitchingOnTwiceListensOnce) {
  signedInAs(userIn("America/New_York"));
  runTask(store->setUseSystemTimezone(true));
  runTask(store->setUseSystemTimezone(true));
  // Drops the labels of the two switches, so a second listener would show up as a second "System
  // timezone changed".
  refreshes.clear();
  changeDeviceZone("Asia/Tokyo");
  EXPECT_EQ(refreshes, std::vector<std::string>{"System timezone changed"});

  runTask(store->setUseSystemTimezone(false));
  refreshes.clear();
  EXPECT_FALSE(host.sink);  // the watcher stopped with its last listener
}

// A stored zone this device lacks: the device's own zone, which the option asks for, has a time.
TEST_F(AppManagerDeviceZoneTest, StoredLocationThatDoesNotResolveShowsTheDeviceZone) {
  signedInAs(userIn("Nowhere/Land"));
  // With the option off, even a zone that does not resolve is shown as stored.
  EXPECT_EQ(store->user(), userIn("Nowhere/Land"));
  runTask(store->setUseSystemTimezone(true));
  EXPECT_EQ(zoneOf(store->user()), "Europe/Paris");
  EXPECT_EQ(store->user()->name(), "Ana");
}

TEST_F(AppManagerDeviceZoneTest, StartUpReadsTheStoredOption) {
  runTask(SettingsBox(*settings).set(SettingsBox::kUseSystemTimezone, true));
  // Signed out, so the zone must be detected without a user to show it on.
  auth.user.reset();
  EXPECT_TRUE(runTask(store->init(false)));
  EXPECT_TRUE(store->useSystemTimezone());
  ASSERT_TRUE(store->autoDetectedTimezone());
  EXPECT_EQ(store->autoDetectedTimezone()->timezone(), "Europe/Paris");

  runTask(store->dispose());
  EXPECT_FALSE(store->autoDetectedTimezone());
  EXPECT_FALSE(host.sink);
}

}  // namespace
}  // namespace meridale
