/*
 * Drives the ledger and the write sync through each way a server write can end: confirmed,
 * refused, unanswered in time, not waited for and dropped. The fixture plays the account store,
 * and a Completer plays the server, so a test decides when the answer comes. No event loop runs in
 * the fixture-driven tests, so their checks rely on the waiting coroutines being resumed inside
 * complete(), completeError() or advance(). The last test replaces the hand-made server with the
 * embedded document store.
 */
#include "app/services/write_ledger/local_write_sync.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include <optional>
#include <stdexcept>

#include "app/services/write_ledger/local_write_ledger.h"
#include "packages/tamsel/completer.h"
#include "platform/document_store/document_store_error.h"
#include "platform/document_store/document_store_seed.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

using namespace meridale;
using namespace std::chrono_literals;

namespace {

bool logged(const test::LogCapture& logs, const std::string& message) {
  return logs.contains(QString::fromStdString(message));
}

// A plain runtime_error, not a DocumentStoreError, so it reaches the catch-all branch of
// trackServerWrite.
std::exception_ptr refusal() {
  return std::make_exception_ptr(std::runtime_error("permission-denied"));
}

// An account copy written optimistically, with a server write the test answers by hand.
struct Fixture {
  std::shared_ptr<LocalWriteLedger> ledger = std::make_shared<LocalWriteLedger>();
  VirtualTimerSource timers;
  std::string account = "old";
  int reverts = 0;
  std::vector<std::string> backgroundReverts;

  // Takes the ledger mark at once, so the order of write() calls decides which write is the
  // latest. `previous` is the value a revert restores; the caller passes it by hand, and the
  // account itself is changed by the test afterwards. The revert captures `this`, so the fixture
  // has to outlive it.
  LocalWrite write(std::string label, std::string previous) {
    const int mark = ledger->mark(kAccountWriteKey);
    return {std::move(label), kAccountWriteKey, mark, [this, previous]() -> QCoro::Task<> {
              account = previous;
              ++reverts;
              co_return;
            }};
  }

  // Starts the sync and writes its outcome into `outcome` once it ends.
  QCoro::Task<> sync(LocalWrite local, Completer<void> server, bool wait,
                     std::optional<ServerWriteOutcome>& outcome) {
    // The 10 s limit runs on the virtual timers, so it passes only when a test calls advance().
    outcome = co_await syncLocalWrite(
        ledger, std::move(local), server.future(), wait, 10s, timers,
        [this](const std::string& label) { backgroundReverts.push_back(label); });
  }
};

}  // namespace

TEST(LocalWriteLedger, MarksCountUpAndOnlyTheLatestMarkIsLatest) {
  LocalWriteLedger ledger;
  // A key that was never marked has no latest mark, so even 0 does not match it.
  EXPECT_FALSE(ledger.isLatest("account", 0));
  EXPECT_EQ(ledger.mark("account"), 1);
  EXPECT_EQ(ledger.mark("account"), 2);
  // Keys count separately: the entity starts at 1 although the account already stands at 2.
  EXPECT_EQ(ledger.mark(entityWriteKey("e1")), 1);
  EXPECT_FALSE(ledger.isLatest("account", 1));
  EXPECT_TRUE(ledger.isLatest("account", 2));
  EXPECT_TRUE(ledger.isLatest("entity:e1", 1));
}

TEST(LocalWriteSync, AcknowledgedAndRefusedWaitedWrites) {
  test::LogCapture logs;
  Fixture f;
  std::optional<ServerWriteOutcome> outcome;
  Completer<void> server;
  // The returned task is kept in a variable while the sync is suspended on the server's answer.
  auto run = f.sync(f.write("updateAccount", "old"), server, true, outcome);
  f.account = "new";
  server.complete();
  EXPECT_EQ(outcome, ServerWriteOutcome::acked);
  EXPECT_EQ(f.account, "new");

  Completer<void> refused;
  // This write takes mark 2 on the same key, so the ledger lets its refusal revert \"newer\" to
  // \"new\".
  auto second = f.sync(f.write("updateAccount", "new"), refused, true, outcome);
  f.account = "newer";
  refused.completeError(refusal());
  // The caller sees the reverted state, and nobody else needs telling.
  EXPECT_EQ(outcome, ServerWriteOutcome::rejected);
  EXPECT_EQ(f.account, "new");
  // The caller was still waiting, so callerMovedOn stayed false and the callback was skipped.
  EXPECT_TRUE(f.backgroundReverts.empty());
  EXPECT_TRUE(logged(logs, "Server refused a write; reverting the local copy."));
  EXPECT_TRUE(logged(logs, "Reverted a refused write to its previous local value."));
}

TEST(LocalWriteSync, ANewerMarkKeepsAnOlderRefusalFromReverting) {
  test::LogCapture logs;
  Fixture f;
  std::optional<ServerWriteOutcome> first, second;
  Completer<void> serverA, serverB;
  auto a = f.sync(f.write("A", "old"), serverA, true, first);
  f.account = "a";
  // Raises the account's count to 2 while A still holds mark 1, so A's refusal finds itself
  // superseded.
  auto b = f.sync(f.write("B", "a"), serverB, true, second);
  f.account = "b";

  serverA.completeError(refusal());
  // Skipping the revert does not change the outcome, and the caller is still released because the
  // skipped revert completes with false.
  EXPECT_EQ(first, ServerWriteOutcome::rejected);
  EXPECT_EQ(f.account, "b");
  EXPECT_EQ(f.reverts, 0);
  EXPECT_TRUE(logged(logs, "Not reverting a refused write; a newer update already superseded it."));
}

TEST(LocalWriteSync, TimedOutWriteIsPendingAndALateRefusalStillRevertsInTheBackground) {
  test::LogCapture logs;
  Fixture f;
  std::optional<ServerWriteOutcome> outcome;
  Completer<void> server;
  auto run = f.sync(f.write("updateAccount", "old"), server, true, outcome);
  f.account = "new";

  // One millisecond short of the 10 s limit there is no outcome yet; the next step reaches 10000
  // ms exactly.
  f.timers.advance(9999ms);
  EXPECT_FALSE(outcome.has_value());
  f.timers.advance(1ms);
  EXPECT_EQ(outcome, ServerWriteOutcome::pending);
  EXPECT_TRUE(logged(logs, "Server has not acknowledged a write; proceeding on the local queue."));

  // Another 10 s go by before the refusal, to show that the time-out ended the waiting and not the
  // tracking.
  f.timers.advance(10s);
  server.completeError(refusal());
  EXPECT_EQ(f.account, "old");
  // The label arrives exactly once, as the caller had already gone on with `pending`.
  EXPECT_EQ(f.backgroundReverts, (std::vector<std::string>{"updateAccount"}));
}

TEST(LocalWriteSync, AWriteNotWaitedForIsPendingAtOnce) {
  Fixture f;
  std::optional<ServerWriteOutcome> outcome;
  Completer<void> server;
  auto run = f.sync(f.write("updateEntity", "old"), server, false, outcome);
  EXPECT_EQ(outcome, ServerWriteOutcome::pending);
  // Without waiting, the code never enters withTimeout, so no timer was started.
  EXPECT_EQ(f.timers.pendingCount(), 0);

  f.account = "new";
  server.completeError(refusal());
  EXPECT_EQ(f.account, "old");
  EXPECT_EQ(f.backgroundReverts.size(), 1u);
}

// A sign-out that discards the queue is no refusal: the local copy goes with the session.
TEST(LocalWriteSync, AWriteDroppedAtSignOutNeitherRevertsNorReportsAnError) {
  // The two runs reach `pending` by different ways: the waited one through the dropped flag after
  // the cancellation, the other at once, before the server answers.
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "waited" : "not waited");
    test::LogCapture logs;
    Fixture f;
    std::optional<ServerWriteOutcome> outcome;
    Completer<void> server;
    auto run = f.sync(f.write("updateAccount", "old"), server, wait, outcome);
    f.account = "new";
    // The kCancelled code alone marks this error as a drop; another code would go to the refusal
    // handler and revert the account.
    server.completeError(std::make_exception_ptr(
        DocumentStoreError(DocumentStoreError::kCancelled, "discarded at sign-out")));
    EXPECT_EQ(outcome, ServerWriteOutcome::pending);
    EXPECT_EQ(f.account, "new");
    EXPECT_EQ(f.reverts, 0);
    EXPECT_FALSE(logged(logs, "Server refused a write; reverting the local copy."));
    EXPECT_TRUE(logged(logs, "A write was dropped unsent at sign-out; nothing to revert."));
  }
}

TEST(RevertRefusedWrite, AFailingRevertIsLoggedAndReportsFalse) {
  test::LogCapture logs;
  LocalWriteLedger ledger;
  const int mark = ledger.mark("user");
  std::optional<bool> ran;
  // A test body cannot co_await, so the call sits in a lambda coroutine. The lambda is a named
  // variable because its captures must live as long as the coroutine runs.
  auto body = [&]() -> QCoro::Task<> {
    ran = co_await revertRefusedWrite(
        "updateUser", "user", ledger,
        []() -> QCoro::Task<> {
          // The co_return after the throw makes this lambda a coroutine, so the exception is held
          // in its task and surfaces at the co_await.
          throw std::runtime_error("disk full");
          co_return;
        },
        mark);
  };
  auto run = body();
  EXPECT_EQ(ran, false);
  EXPECT_TRUE(logged(logs,
                     "Failed to revert a refused write. The local copy stays out of step with "
                     "the server until the next snapshot corrects it."));
}

TEST(LocalWriteSync, ARefusalOfTheEmbeddedStoreRevertsTheAccount) {
  test::LogCapture logs;
  QTemporaryDir dir;
  const QString serverPath = dir.filePath("documents.sqlite");
  withholdServerSeed(serverPath);
  EmbeddedDocumentStore documents(
      {serverPath, [] { return std::optional<std::string>("u1"); }, 10});
  // The path has to name the same collection and document as the set() call below, or the write
  // would not be the one refused.
  documents.refusePath("accounts/u1");

  Fixture f;
  auto local = f.write("updateAccount", "old");
  f.account = "new";
  // No timer source is passed, so the limit runs on TimerSource::qt() and not on the fixture's
  // virtual timers.
  const auto outcome = test::outcomeOf(syncLocalWrite(
      f.ledger, local, documents.set("accounts", "u1", {{"name", "new"}}), true, 10s));
  // A refusal is a result of the sync and not a failure of its task.
  ASSERT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.value, ServerWriteOutcome::rejected);
  EXPECT_EQ(f.account, "old");
  EXPECT_EQ(f.reverts, 1);
}
