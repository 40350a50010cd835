/*
 * Drives a mixin that turns a stream's events into an operation value, using Qt signals as the
 * stream. `StreamHost` overrides `stream()` to connect the mixin's handlers to a new `FakeStream`;
 * a test then renames or destroys its objects and compares `operation()`. Signals are delivered
 * directly, so results can be checked on the next line, except after `initState()`, whose
 * subscription needs a turn of the event loop.
 */
#include "packages/operations/stream_operation_mixin.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <stdexcept>

using namespace meridale;

namespace {

/// A stream made of two objects: a name change on `data` is a data event, one on `errors` an
/// error event, and destroying `data` ends the stream.
struct FakeStream {
  QObject data;
  QObject errors;
};

class StreamHost : public StreamOperationMixin<QString> {
 public:
  StreamHost() {
    m_seen = operationNotifier().addNotifier([this] { seen << operation().toString(); });
  }

  // Replaced streams stay in the list, so a test can still emit on an old one.
  std::vector<std::unique_ptr<FakeStream>> streams;
  QStringList seen;
  bool throwOnSubscribe = false;
  int done = 0;

  FakeStream& current() { return *streams.back(); }

 protected:
  QList<QMetaObject::Connection> stream(const StreamHandlers<QString>& handlers,
                                        std::shared_ptr<MessageCell>) override {
    // Throws before a stream is stored, so a failed subscription leaves no entry.
    if (throwOnSubscribe) throw std::runtime_error("no stream");
    auto& s = *streams.emplace_back(std::make_unique<FakeStream>());
    return {
        QObject::connect(&s.data, &QObject::objectNameChanged, handlers.onData),
        QObject::connect(&s.errors, &QObject::objectNameChanged,
                         [onError = handlers.onError](const QString& what) {
                           onError(std::make_exception_ptr(std::runtime_error(what.toStdString())));
                         }),
        QObject::connect(&s.data, &QObject::destroyed, handlers.onDone),
    };
  }
  void onDone() override { ++done; }

 private:
  // Keeps the callback registered. Being declared after `seen`, it is destroyed first, so the
  // callback cannot reach a destroyed list.
  QPropertyNotifier m_seen;
};

}  // namespace

TEST(StreamOperationMixin, DataThenErrorThenDataGoesSuccessErrorSuccess) {
  StreamHost host;
  host.initState();
  EXPECT_TRUE(host.streams.empty()) << "listens after the current step";
  QCoreApplication::processEvents();
  ASSERT_EQ(host.streams.size(), 1u);
  host.current().data.setObjectName("a");
  host.current().errors.setObjectName("broken");
  EXPECT_EQ(host.operation().toString(),
            "ErrorOperation(message: broken, exception: broken, stackTrace: null, data: a)");
  host.current().data.setObjectName("b");
  EXPECT_EQ(host.operation(), SuccessOperation<QString>("b"));
  // Index 1, because one notification comes before the first data.
  EXPECT_EQ(host.seen.at(1), "SuccessOperation(data: a, message: null)");
}

TEST(StreamOperationMixin, ListeningAgainCancelsTheOldSubscription) {
  StreamHost host;
  host.listen();
  host.current().data.setObjectName("first");
  host.listen(false);
  EXPECT_EQ(host.operation(), LoadingOperation<QString>());
  // The old object is still alive, so only a cancelled connection keeps "stale" out.
  host.streams.front()->data.setObjectName("stale");
  EXPECT_EQ(host.operation(), LoadingOperation<QString>());
  host.current().data.setObjectName("second");
  EXPECT_EQ(host.operation(), SuccessOperation<QString>("second"));
  // Destroying the stream emits `destroyed` on its `data`, which reaches `onDone` through the
  // handler.
  host.streams.back().reset();
  EXPECT_EQ(host.done, 1);
}

TEST(StreamOperationMixin, SubscribingThatThrowsEndsInAnError) {
  StreamHost host;
  host.throwOnSubscribe = true;
  host.listen();
  EXPECT_EQ(host.operation().kind(), OperationKind::error);
}

TEST(StreamOperationMixin, DisposeEndsTheSubscription) {
  StreamHost host;
  host.listen();
  host.dispose();
  host.current().data.setObjectName("after");
  EXPECT_EQ(host.operation(), LoadingOperation<QString>());
}
