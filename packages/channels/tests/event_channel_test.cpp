/*
 * Tests the life cycle of an event channel through a handler that records its calls, and the
 * registry's lookup by name. Each event test attaches a listener and a handler, and those that
 * send do so through the sink the handler was given, as a host would. They cover when the handler
 * starts and stops, which listeners an event or error reaches, and the thread it arrives on.
 */
#include "packages/channels/event_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <optional>
#include <vector>

#include "packages/channels/channel_registry.h"

namespace meridale {
namespace {

// Counts the calls and keeps the latest sink, which is empty until the first listen, so tests may
// use it only after a listener has been added.
class RecordingHandler : public StreamHandler {
 public:
  void onListen(const QVariant&, EventSink sink) override {
    ++listens;
    this->sink = sink;
  }
  void onCancel(const QVariant&) override { ++cancels; }

  int listens = 0;
  int cancels = 0;
  std::optional<EventSink> sink;
};

TEST(EventChannelTest, FirstListenerListensAndLastCancelCancels) {
  EventChannel channel(QStringLiteral("test/events"));
  RecordingHandler handler;
  channel.setStreamHandler(&handler);

  std::vector<QVariant> first, second;
  auto a = channel.listen([&](const QVariant& e) { first.push_back(e); });
  auto b = channel.listen([&](const QVariant& e) { second.push_back(e); });
  EXPECT_EQ(handler.listens, 1);

  handler.sink->success(QVariant());
  // One listener remains, so the handler must not be cancelled yet. The first list therefore ends
  // with the null event alone, while the second gets the null event and 42.
  a.cancel();
  EXPECT_EQ(handler.cancels, 0);
  handler.sink->success(42);
  b.cancel();
  EXPECT_EQ(handler.cancels, 1);

  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].isNull());
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].toInt(), 42);
}

TEST(EventChannelTest, SinkOfACancelledListenSendsNothing) {
  EventChannel channel(QStringLiteral("test/events"));
  RecordingHandler handler;
  channel.setStreamHandler(&handler);
  int events = 0;

  // The subscriptions are declared after the handler and so are destroyed before it; the cancel
  // sent by the last one still finds the handler alive.
  auto first = channel.listen([&](const QVariant&) { ++events; });
  // A copy is needed because the second listen replaces handler.sink. This one keeps the old
  // generation and must stay silent even though the channel has a listener again.
  const EventSink stale = *handler.sink;
  first.cancel();
  auto again = channel.listen([&](const QVariant&) { ++events; });
  EXPECT_EQ(handler.listens, 2);

  stale.success(QVariant());
  EXPECT_EQ(events, 0);
  handler.sink->success(QVariant());
  EXPECT_EQ(events, 1);
}

TEST(EventChannelTest, SubscriptionCancelsWhenDestroyed) {
  EventChannel channel(QStringLiteral("test/events"));
  RecordingHandler handler;
  channel.setStreamHandler(&handler);
  {
    // Leaving the inner scope destroys the subscription, which is the only thing here that
    // cancels.
    auto subscription = channel.listen([](const QVariant&) {});
  }
  EXPECT_EQ(handler.cancels, 1);
  EXPECT_EQ(channel.listenerCount(), 0);
}

TEST(EventChannelTest, ListenerCancelledDuringDispatchIsSkipped) {
  EventChannel channel(QStringLiteral("test/events"));
  RecordingHandler handler;
  channel.setStreamHandler(&handler);
  EventSubscription second;
  int secondEvents = 0;
  // Listeners run in order of their ids, so this one is called first and cancels the other after
  // the snapshot was taken but before its turn.
  auto first = channel.listen([&](const QVariant&) { second.cancel(); });
  // The assignment moves the registration out of the temporary, whose destructor then has nothing
  // to cancel.
  second = channel.listen([&](const QVariant&) { ++secondEvents; });

  handler.sink->success(QVariant());
  EXPECT_EQ(secondEvents, 0);
}

TEST(EventChannelTest, EventFromAnotherThreadArrivesOnTheChannelThread) {
  EventChannel channel(QStringLiteral("test/events"));
  RecordingHandler handler;
  channel.setStreamHandler(&handler);
  std::vector<QThread*> threads;
  auto subscription =
      channel.listen([&](const QVariant&) { threads.push_back(QThread::currentThread()); });

  const EventSink sink = *handler.sink;
  std::unique_ptr<QThread> worker(QThread::create([sink] { sink.success(QVariant()); }));
  worker->start();
  worker->wait();
  // The worker has finished, yet its event is still queued for this thread. It is delivered only
  // when qWaitFor processes events.
  EXPECT_TRUE(threads.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !threads.empty(); }));
  EXPECT_EQ(threads, std::vector<QThread*>{QThread::currentThread()});
}

TEST(EventChannelTest, ErrorsReachOnlyListenersWithAnErrorCallback) {
  EventChannel channel(QStringLiteral("test/events"));
  RecordingHandler handler;
  channel.setStreamHandler(&handler);
  QString code;
  auto plain = channel.listen([](const QVariant&) {});
  auto withError =
      channel.listen([](const QVariant&) {}, [&](const ChannelError& e) { code = e.code(); });

  // The plain listener has no error callback and is passed over without a failure.
  handler.sink->error(ChannelError(QStringLiteral("broken")));
  EXPECT_EQ(code, QStringLiteral("broken"));
}

TEST(EventChannelTest, HandlerSetWhileListenedIsListened) {
  EventChannel channel(QStringLiteral("test/events"));
  auto subscription = channel.listen([](const QVariant&) {});
  RecordingHandler handler;
  channel.setStreamHandler(&handler);
  EXPECT_EQ(handler.listens, 1);
  // Removing the handler also matters for cleanup: it is destroyed before the subscription, whose
  // later cancel would otherwise call it.
  channel.setStreamHandler(nullptr);
  EXPECT_EQ(handler.cancels, 1);
}

TEST(ChannelRegistryTest, SameNameGivesTheSameChannel) {
  ChannelRegistry registry;
  EXPECT_EQ(&registry.eventChannel(QStringLiteral("a")),
            &registry.eventChannel(QStringLiteral("a")));
  EXPECT_NE(&registry.eventChannel(QStringLiteral("a")),
            &registry.eventChannel(QStringLiteral("b")));
  EXPECT_EQ(&registry.methodChannel(QStringLiteral("a")),
            &registry.methodChannel(QStringLiteral("a")));
}

}  // namespace
}  // namespace meridale
