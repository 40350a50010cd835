/*
 * Drives the watcher with a fake provider and a fake host on the zone-change channel. A test adds
 * listeners, changes provider->zone and calls host.signal(); the watcher then reads the provider
 * again and passes a changed result to the listeners, where a Recorder keeps it as text. Watcher
 * state and channel registry outlive a single test, so the fixture removes its listeners and
 * resets the handler and the provider each time. The final tests compare listeners and events
 * without running the watcher.
 */
#include "packages/local_timezone_watcher/local_timezone_watcher.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <optional>
#include <vector>

#include "packages/local_timezone/local_timezone.h"
#include "packages/local_timezone_watcher/timezone_signal.h"

namespace meridale {
namespace {

ResolvedLocalTimezonePtr named(const std::string& name, const std::string& canonical) {
  return std::make_shared<NamedLocalTimezone>(name, name, canonical);
}

// The device: answers the zone the test sets, or fails while `zone` is null.
class FakeProvider : public Provider {
 public:
  ResolvedLocalTimezonePtr resolve() const override {
    ++reads;
    if (!zone) throw LocalTimezoneUnavailableException("test", "no zone");
    return zone;
  }
  ResolvedLocalTimezonePtr zone = named("Europe/Kiev", "Europe/Kyiv");
  // Mutable because resolve() is const but still has to count its calls.
  mutable int reads = 0;
};

// The host's end of the zone-change channel.
class FakeHost : public StreamHandler {
 public:
  void onListen(const QVariant&, EventSink s) override {
    ++listens;
    // Kept so that signal() can send events later; onCancel drops it when the subscription ends.
    sink = s;
  }
  void onCancel(const QVariant&) override {
    ++cancels;
    sink.reset();
  }
  void signal() const {
    ASSERT_TRUE(sink.has_value());
    // The event carries no zone, so the watcher has to ask the provider for the new one.
    sink->success(QVariant());
  }
  std::optional<EventSink> sink;
  int listens = 0;
  int cancels = 0;
};

class Recorder {
 public:
  void onEvent(const LocalTimezoneEvent& event) { events.push_back(event.toString()); }
  std::vector<std::string> events;
};

class LocalTimezoneWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalTimezone::setProvider(provider);
    channel().setStreamHandler(&host);
    attachTimezoneSignals(registry());
  }
  // Listeners go first, because removing the last one stops the watcher and cancels the
  // subscription while the host is still attached. A listener left behind would keep the watcher
  // running and point to a destroyed recorder.
  void TearDown() override {
    while (!added.empty()) {
      LocalTimezoneWatcher::removeListener(added.back());
      added.pop_back();
    }
    channel().setStreamHandler(nullptr);
    LocalTimezone::setProvider(nullptr);
  }

  // Static, so every test of the fixture works on the same channel.
  static ChannelRegistry& registry() {
    static ChannelRegistry channels;
    return channels;
  }
  static EventChannel& channel() {
    return registry().eventChannel(QString::fromLatin1(kLocalTimezoneChangesChannel));
  }

  LocalTimezoneListener add(Recorder& recorder) {
    LocalTimezoneListener listener(&recorder, &Recorder::onEvent);
    LocalTimezoneWatcher::addListener(listener);
    // Recorded for TearDown; a test that removes a listener itself has to take it out of this list
    // too.
    added.push_back(listener);
    return listener;
  }

  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  FakeHost host;
  Recorder recorder;
  std::vector<LocalTimezoneListener> added;
};

// The first read comes from starting and the second from the signal. The second finds an equal
// zone, so no event follows.
TEST_F(LocalTimezoneWatcherTest, FirstReadingAndUnchangedZoneReportNothing) {
  add(recorder);
  EXPECT_EQ(provider->reads, 1);
  EXPECT_EQ(host.listens, 1);

  host.signal();
  EXPECT_EQ(provider->reads, 2);
  EXPECT_TRUE(recorder.events.empty());
}

// Only name and raw change here, and equality includes them. The second signal reads the same zone
// again and adds nothing.
TEST_F(LocalTimezoneWatcherTest, RenamedZoneWithTheSameCanonicalIdIsAChange) {
  add(recorder);
  provider->zone = named("Europe/Kyiv", "Europe/Kyiv");
  host.signal();
  host.signal();
  EXPECT_EQ(recorder.events,
            std::vector<std::string>{"LocalTimezoneChanged(NamedLocalTimezone(Europe/Kyiv))"});
}

// Each failed read creates a new exception, and such events are never equal. The second loss stays
// silent because the watcher compares zones, and two missing zones count as the same.
TEST_F(LocalTimezoneWatcherTest, LossAndRecoveryAreReportedOnceEach) {
  add(recorder);
  provider->zone = nullptr;
  host.signal();
  host.signal();
  provider->zone = named("Asia/Tokyo", "Asia/Tokyo");
  host.signal();
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{
                "LocalTimezoneUnavailable(LocalTimezoneUnavailableException: No IANA timezone "
                "could be resolved on test: no zone)",
                "LocalTimezoneChanged(NamedLocalTimezone(Asia/Tokyo))"}));
}

TEST_F(LocalTimezoneWatcherTest, ResumeReReadsTheZone) {
  add(recorder);
  provider->zone = named("Asia/Tokyo", "Asia/Tokyo");
  // Only the active state triggers a reading, so the changed zone goes unnoticed at this point.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_TRUE(recorder.events.empty());
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(LocalTimezoneWatcherTest, RestartTakesAFreshUnreportedReading) {
  const auto listener = add(recorder);
  LocalTimezoneWatcher::removeListener(listener);
  added.clear();
  EXPECT_EQ(host.cancels, 1);

  // The zone changes while the watcher is stopped. The restart takes Tokyo as its silent starting
  // point, so the signal that follows finds no difference.
  provider->zone = named("Asia/Tokyo", "Asia/Tokyo");
  add(recorder);
  host.signal();
  EXPECT_EQ(host.listens, 2);
  EXPECT_TRUE(recorder.events.empty());
}

// The remover is registered first and therefore runs before the second listener. Dispatch walks a
// copy of the list, so the second still hears about Tokyo but no longer about Seoul.
TEST_F(LocalTimezoneWatcherTest, ListenerRemovedDuringDispatchStillGetsThatEvent) {
  Recorder second;
  std::optional<LocalTimezoneListener> secondListener;
  LocalTimezoneListener remover([&](const LocalTimezoneEvent&) {
    if (secondListener) LocalTimezoneWatcher::removeListener(*secondListener);
    secondListener.reset();
  });
  LocalTimezoneWatcher::addListener(remover);
  added.push_back(remover);
  secondListener = LocalTimezoneListener(&second, &Recorder::onEvent);
  LocalTimezoneWatcher::addListener(*secondListener);

  provider->zone = named("Asia/Tokyo", "Asia/Tokyo");
  host.signal();
  provider->zone = named("Asia/Seoul", "Asia/Seoul");
  host.signal();
  EXPECT_EQ(second.events,
            std::vector<std::string>{"LocalTimezoneChanged(NamedLocalTimezone(Asia/Tokyo))"});
}

// Two entries give two calls for Tokyo. After one removal Seoul adds a single call, making three,
// and the host sees no cancel until the second entry is gone too.
TEST_F(LocalTimezoneWatcherTest, SameListenerAddedTwiceIsCalledTwiceAndRemovedTwice) {
  add(recorder);
  add(recorder);
  provider->zone = named("Asia/Tokyo", "Asia/Tokyo");
  host.signal();
  EXPECT_EQ(recorder.events.size(), 2u);

  // Built anew, the bound method still finds the earlier registration.
  LocalTimezoneWatcher::removeListener(LocalTimezoneListener(&recorder, &Recorder::onEvent));
  added.pop_back();
  provider->zone = named("Asia/Seoul", "Asia/Seoul");
  host.signal();
  EXPECT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(host.cancels, 0);

  LocalTimezoneWatcher::removeListener(LocalTimezoneListener(&recorder, &Recorder::onEvent));
  added.pop_back();
  EXPECT_EQ(host.cancels, 1);
}

// The thrower is added first, so the recorder gets its event only if dispatch carries on after the
// exception.
TEST_F(LocalTimezoneWatcherTest, ThrowingListenerDoesNotStopTheOthers) {
  LocalTimezoneListener thrower(
      [](const LocalTimezoneEvent&) { throw std::runtime_error("listener broke"); });
  LocalTimezoneWatcher::addListener(thrower);
  added.push_back(thrower);
  add(recorder);

  provider->zone = named("Asia/Tokyo", "Asia/Tokyo");
  host.signal();
  EXPECT_EQ(recorder.events.size(), 1u);
}

// Each plain listener creates its own token and a copy shares it, so a and b differ although their
// callbacks do the same.
TEST(LocalTimezoneListenerTest, PlainCallbacksEqualOnlyTheirCopies) {
  const LocalTimezoneListener a([](const LocalTimezoneEvent&) {});
  const LocalTimezoneListener b([](const LocalTimezoneEvent&) {});
  const LocalTimezoneListener copy = a;
  EXPECT_TRUE(a == copy);
  EXPECT_FALSE(a == b);

  // The method is the same for both, so the differing objects alone make them unequal.
  Recorder one, two;
  EXPECT_FALSE(LocalTimezoneListener(&one, &Recorder::onEvent) ==
               LocalTimezoneListener(&two, &Recorder::onEvent));
}

TEST(LocalTimezoneEventTest, UnavailableEqualsOnlyTheSameException) {
  auto exception = std::make_shared<LocalTimezoneUnavailableException>("linux", "x");
  EXPECT_TRUE(LocalTimezoneUnavailable(exception) == LocalTimezoneUnavailable(exception));
  EXPECT_FALSE(
      LocalTimezoneUnavailable(exception) ==
      LocalTimezoneUnavailable(std::make_shared<LocalTimezoneUnavailableException>("linux", "x")));
  // The two zones are separate objects with equal fields, which is enough for changed events.
  EXPECT_TRUE(LocalTimezoneChanged(named("UTC", "Etc/UTC")) ==
              LocalTimezoneChanged(named("UTC", "Etc/UTC")));
}

}  // namespace
}  // namespace meridale
