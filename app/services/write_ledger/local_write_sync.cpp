/*
 * Connects a server write's answer to the local copy: a refusal is logged and starts a revert,
 * which the ledger may veto. The refusal handler and the waiting caller meet in one shared state,
 * where the caller notes that it stopped waiting and the handler reports the revert's end. That
 * state decides who learns of a revert, the caller through its result or the background callback.
 */
#include "app/services/write_ledger/local_write_sync.h"

#include "app/services/write_ledger/local_write_ledger.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/exception_text.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

// Its log lines carry the store's logger name.
class AppManager;

namespace {

// What the refusal handler and the caller share: whether the caller already moved on, and
// the revert started by a refusal.
struct RefusalState {
  bool callerMovedOn = false;
  Completer<bool> reverted;
};

QCoro::Task<> runRevert(std::shared_ptr<const LocalWriteLedger> ledger, LocalWrite local,
                        std::shared_ptr<RefusalState> state,
                        std::function<void(const std::string&)> onBackgroundRevert) {
  // The ledger is passed on by reference, so this coroutine's own shared pointer keeps it alive
  // until the revert ends.
  const bool ran =
      co_await revertRefusedWrite(local.label, local.key, *ledger, local.revert, local.mark);
  if (ran && state->callerMovedOn && onBackgroundRevert) onBackgroundRevert(local.label);
  state->reverted.complete(ran);
}

}  // namespace

QCoro::Task<ServerWriteOutcome> syncLocalWrite(
    std::shared_ptr<const LocalWriteLedger> ledger, LocalWrite local, QCoro::Task<> write,
    bool waitForServer, std::chrono::milliseconds serverTimeout, TimerSource& timers,
    std::function<void(const std::string&)> onBackgroundRevert) {
  auto state = std::make_shared<RefusalState>();
  RefusalHandler onRefusal = [ledger, local, state, onBackgroundRevert](std::exception_ptr error) {
    VellLogger::error<AppManager>("Server refused a write; reverting the local copy.",
                                  {.error = LogError(exceptionText(error)),
                                   .data = nlohmann::ordered_json{{"write", local.label}}});
    startDetached(runRevert(ledger, local, state, onBackgroundRevert));
  };

  if (!waitForServer) {
    // Set before tracking starts, as a write that has already failed runs the refusal handler
    // inside that call.
    state->callerMovedOn = true;
    startDetached(trackServerWrite(std::move(write), std::move(onRefusal)));
    co_return ServerWriteOutcome::pending;
  }
  const auto outcome = co_await awaitServerWrite(std::move(write), local.label,
                                                 std::move(onRefusal), serverTimeout, timers);
  if (outcome == ServerWriteOutcome::pending) state->callerMovedOn = true;
  // The handler ran before this outcome came back, so the revert is already started; a skipped or
  // failed one completes with false, which ends the wait too.
  if (outcome == ServerWriteOutcome::rejected) co_await state->reverted.future();
  co_return outcome;
}

}  // namespace meridale
