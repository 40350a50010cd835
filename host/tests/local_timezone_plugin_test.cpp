/*
 * Runs the timezone plugin against real links and files under a temporary etc folder and counts
 * the events that reach a channel listener. Each test starts from a link to Europe/Paris,
 * subscribes, changes something on disk and then spins the Qt event loop, which has to run for an
 * event to arrive. Waiting for the first event and then through a quiet period is what tells
 * exactly one event from at least one. The last test goes a layer up, through the watcher and a
 * provider set by static calls.
 */
#include "host/local_timezone_plugin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "packages/local_timezone/linux_provider.h"
#include "packages/local_timezone/local_timezone.h"
#include "packages/local_timezone_watcher/local_timezone_watcher.h"
#include "packages/local_timezone_watcher/timezone_signal.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;

// Long enough for the 20 ms debounce to have fired several times over: the one wait that
// shows no further event follows.
constexpr int kQuietMs = 300;

class LocalTimezonePluginTest : public ::testing::Test {
 protected:
  // The link is in place before the plugin is registered, so Paris is the zone that later changes
  // start from. The timezone file is deliberately absent until a test writes it.
  void SetUp() override {
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("etc")));
    link("/usr/share/zoneinfo/Europe/Paris");
    plugin = LocalTimezonePlugin::registerWith(
        registry, {.localtimePath = path("etc/localtime"), .timezonePath = path("etc/timezone")});
    plugin->setDebounceInterval(20ms);
  }

  QString path(const char* relative) const {
    return QDir(root.path()).filePath(QString::fromUtf8(relative));
  }

  // Replaces /etc/localtime the way system tools do: a new link renamed over the old one.
  void link(const std::string& target) const {
    // Creating a symlink fails if the name is taken, so the new link gets a name of its own. The
    // rename frees that name again, which lets a test call this repeatedly.
    const std::string next = path("etc/localtime.new").toStdString();
    std::filesystem::create_symlink(target, next);
    std::filesystem::rename(next, path("etc/localtime").toStdString());
  }

  // The counter is captured by reference, so callers declare it before the subscription, which is
  // then destroyed first. The event carries no payload.
  EventSubscription listen(int& events) {
    return channel().listen([&events](const QVariant& event) {
      EXPECT_TRUE(event.isNull());
      ++events;
    });
  }

  EventChannel& channel() {
    return registry.eventChannel(QString::fromLatin1(kLocalTimezoneChangesChannel));
  }

  // Members are destroyed in reverse order: the plugin goes first, then the registry, and the
  // watched folder last.
  QTemporaryDir root;
  ChannelRegistry registry;
  std::unique_ptr<LocalTimezonePlugin> plugin;
};

TEST_F(LocalTimezonePluginTest, ReplacedLinkSendsExactlyOneEvent) {
  int events = 0;
  auto subscription = listen(events);
  link("/usr/share/zoneinfo/Europe/Berlin");
  ASSERT_TRUE(QTest::qWaitFor([&] { return events > 0; }));
  QTest::qWait(kQuietMs);
  EXPECT_EQ(events, 1);

  // The replaced link is watched again.
  link("/usr/share/zoneinfo/Asia/Tokyo");
  ASSERT_TRUE(QTest::qWaitFor([&] { return events > 1; }));
  EXPECT_EQ(events, 2);
}

TEST_F(LocalTimezonePluginTest, FileEventsThatLeaveTheZoneSendNothing) {
  int events = 0;
  auto subscription = listen(events);
  // The same target in a fresh link changes the file but not the zone.
  link("/usr/share/zoneinfo/Europe/Paris");
  QFile other(path("etc/hostname"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("box\n");
  other.close();
  QTest::qWait(kQuietMs);
  EXPECT_EQ(events, 0);
}

TEST_F(LocalTimezonePluginTest, TimezoneFileChangeSendsOneEvent) {
  int events = 0;
  auto subscription = listen(events);
  QFile file(path("etc/timezone"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Europe/Rome\n");
  file.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events > 0; }));
  QTest::qWait(kQuietMs);
  EXPECT_EQ(events, 1);
}

TEST_F(LocalTimezonePluginTest, NothingIsSentWhileNobodyListens) {
  int events = 0;
  auto subscription = listen(events);
  subscription.cancel();
  link("/usr/share/zoneinfo/Europe/Berlin");
  QTest::qWait(kQuietMs);
  EXPECT_EQ(events, 0);

  // Tokyo differs from both Paris and Berlin, so it is a change whichever of the two was noted
  // last.
  subscription = listen(events);
  link("/usr/share/zoneinfo/Asia/Tokyo");
  ASSERT_TRUE(QTest::qWaitFor([&] { return events > 0; }));
  EXPECT_EQ(events, 1);
}

TEST_F(LocalTimezonePluginTest, WatcherReportsTheReplacedLinkOnce) {
  LinuxProvider::Sources sources;
  sources.tzVariable = [] { return std::nullopt; };
  sources.localtimePath = path("etc/localtime").toStdString();
  sources.timezonePath = path("etc/timezone").toStdString();
  LocalTimezone::setProvider(std::make_shared<LinuxProvider>(sources));
  attachTimezoneSignals(registry);

  std::vector<std::string> reported;
  const LocalTimezoneListener listener(
      [&](const LocalTimezoneEvent& event) { reported.push_back(event.toString()); });
  LocalTimezoneWatcher::addListener(listener);
  link("/usr/share/zoneinfo/Europe/Kiev");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }));
  QTest::qWait(kQuietMs);
  LocalTimezoneWatcher::removeListener(listener);
  // The provider set above reads paths in the temporary folder, which disappears with the fixture.
  LocalTimezone::setProvider(nullptr);

  // The link names Europe/Kiev; the event carries the current identifier Europe/Kyiv and keeps the
  // linked spelling as the name.
  EXPECT_EQ(reported,
            std::vector<std::string>{
                "LocalTimezoneChanged(NamedLocalTimezone(Europe/Kyiv, name: Europe/Kiev))"});
}

}  // namespace
}  // namespace meridale
