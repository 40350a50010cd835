/*
 * Drives the mixin through a host whose fetches stay pending until a test completes them, so that
 * loads can overlap, finish out of order or outlive the host. The host records the text of each
 * state change, and the log capture shows which errors were reported. Assertions directly follow a
 * completion without running the event loop, so they rely on load() resuming inside complete() or
 * completeError(); only the queued first load needs processEvents().
 */
#include "packages/operations/async_operation_mixin.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <deque>
#include <stdexcept>

#include "packages/tamsel/completer.h"
#include "tests/support/log_capture.h"

using namespace meridale;

namespace {

/// A host whose fetches finish when the test completes them.
class Host : public AsyncOperationMixin<QString> {
 public:
  explicit Host(bool loadOnInit = true) : m_loadOnInit(loadOnInit) {
    m_seen = operationNotifier().addNotifier([this] { seen << operation().toString(); });
  }

  // One entry per fetch that did not throw, in call order, so fetches[1] belongs to the second
  // such load. Growing a deque at the end keeps references to its elements valid.
  std::deque<Completer<QString>> fetches;
  QStringList seen;
  bool throwAtOnce = false;
  std::optional<QString> leaveMessage;

 protected:
  // Not a coroutine, so the throw leaves the call itself instead of travelling through a task. The
  // message is put in the cell before the fetch finishes, and load() reads it only on success.
  QCoro::Task<QString> fetch(std::shared_ptr<MessageCell> cell) override {
    if (throwAtOnce) throw std::runtime_error("at once");
    cell->message = leaveMessage;
    fetches.emplace_back();
    return fetches.back().future();
  }
  bool loadOnInit() const override { return m_loadOnInit; }

 private:
  bool m_loadOnInit;
  // Owns the registration: recording stops when this is destroyed. Being declared after `seen`, it
  // goes before the list it appends to.
  QPropertyNotifier m_seen;
};

auto failure(const char* what) { return std::make_exception_ptr(std::runtime_error(what)); }

/// The messages the mixin itself logged.
QStringList mixinMessages(const test::LogCapture& log) {
  QStringList found;
  for (const LogEntry& entry : log.entries)
    if (entry.loggerName == "AsyncOperationMixin") found << QString::fromStdString(entry.message);
  return found;
}

}  // namespace

TEST(AsyncOperationMixin, FirstLoadRunsAfterTheCurrentStep) {
  Host host;
  host.initState();
  EXPECT_TRUE(host.operation().isLoading());
  EXPECT_TRUE(host.fetches.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(host.fetches.size(), 1u);
  host.fetches[0].complete("data");
  EXPECT_EQ(host.operation(), SuccessOperation<QString>("data"));

  Host idle(false);
  idle.initState();
  QCoreApplication::processEvents();
  EXPECT_EQ(idle.operation(), IdleOperation<QString>());
  EXPECT_TRUE(idle.fetches.empty());
}

TEST(AsyncOperationMixin, OnlyTheNewestLoadChangesTheState) {
  Host host(false);
  host.initState();
  auto older = host.load();
  auto newer = host.load();
  host.fetches[1].complete("newer");
  // This load has generation 1 while the counter stands at 2, so its result is dropped even though
  // it arrives last.
  host.fetches[0].complete("older");
  EXPECT_EQ(host.operation(), SuccessOperation<QString>("newer"));
  EXPECT_FALSE(host.seen.contains("SuccessOperation(data: older, message: null)"));

  host.load();
  host.fetches[2].completeError(failure("late"));
  host.load();
  host.fetches[3].complete("fresh");
  EXPECT_EQ(host.operation(), SuccessOperation<QString>("fresh"));
}

TEST(AsyncOperationMixin, CachedLoadsKeepTheDataThroughLoadingAndError) {
  test::LogCapture log(false);
  Host host(false);
  host.initState();
  host.leaveMessage = "from cache";
  host.load();
  host.fetches[0].complete("d");
  EXPECT_EQ(host.operation(), SuccessOperation<QString>("d", "from cache"));
  host.leaveMessage.reset();

  host.load(true);
  EXPECT_EQ(host.operation(), LoadingOperation<QString>("d"));
  // The same pointer is used for the failure and the expected state, because error states compare
  // the exception object and not its text.
  const auto boom = failure("boom");
  host.fetches[1].completeError(boom);
  EXPECT_EQ(host.operation(), ErrorOperation<QString>("boom", boom, std::nullopt, "d"));
  ASSERT_EQ(mixinMessages(log).size(), 1);
  EXPECT_TRUE(mixinMessages(log).front().startsWith("boom"));

  // The error state still holds "d" here; an uncached load drops it, so the failure that follows
  // has no data to keep.
  host.load(false);
  EXPECT_EQ(host.operation(), LoadingOperation<QString>());
  host.fetches[2].completeError(boom);
  EXPECT_EQ(host.operation(), ErrorOperation<QString>("boom", boom));

  host.setIdle();
  EXPECT_EQ(host.operation(), IdleOperation<QString>());
}

TEST(AsyncOperationMixin, FetchThatThrowsAtOnceEndsInAnError) {
  Host host(false);
  host.initState();
  host.throwAtOnce = true;
  host.load();
  ASSERT_EQ(host.operation().kind(), OperationKind::error);
  EXPECT_EQ(static_cast<const ErrorOperation<QString>&>(host.operation()).message(), "at once");
}

TEST(AsyncOperationMixin, EqualStatesNotifyAndLogOnce) {
  test::LogCapture log(false);
  Host host(false);
  host.initState();
  // initState() replaces the state even with an equal one, which records an idle entry that would
  // upset the exact list below.
  host.seen.clear();
  host.setSuccess("same");
  host.setSuccess("same");
  const auto boom = failure("boom");
  host.setError(boom, std::nullopt, false, "Failed");
  host.setError(boom, std::nullopt, false, "Failed");
  EXPECT_EQ(host.seen, QStringList({"SuccessOperation(data: same, message: null)",
                                    "ErrorOperation(message: Failed, exception: boom, "
                                    "stackTrace: null, data: null)"}));
  EXPECT_EQ(mixinMessages(log).size(), 1);
}

TEST(AsyncOperationMixin, OutcomeAfterTheHostIsGoneChangesNothing) {
  test::LogCapture log(false);
  Completer<QString> pending;
  {
    Host host(false);
    host.initState();
    host.load();
    pending = host.fetches[0];
    host.dispose();
    host.fetches[0].completeError(failure("after dispose"));
    EXPECT_EQ(host.operation(), LoadingOperation<QString>());
    // Still calls fetch() after dispose, though the state stays as it was; this gives a pending
    // load that outlives the host.
    host.load();
    pending = host.fetches[1];
  }
  pending.complete("after destruction");  // the host is destroyed: nothing may touch it
  EXPECT_TRUE(mixinMessages(log).empty());
}
