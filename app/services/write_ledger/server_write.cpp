/*
 * Turns the end of a server write into a value instead of an exception, and carries out the revert
 * that a refusal asks for. trackServerWrite tells success, refusal and drop apart;
 * awaitServerWrite puts a time limit around it and maps the result to an outcome.
 * revertRefusedWrite is not called by either: it is left to the refusal handler, and it asks the
 * ledger before touching the local copy.
 */
#include "app/services/write_ledger/server_write.h"

#include <memory>

#include "app/services/write_ledger/local_write_ledger.h"
#include "packages/tamsel/exception_text.h"
#include "packages/tamsel/with_timeout.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store_error.h"

namespace meridale {

// Its log lines carry the store's logger name.
class AppManager;

namespace {
constexpr const char* kDropped = "A write was dropped unsent at sign-out; nothing to revert.";
}  // namespace

QCoro::Task<TrackedWrite> trackServerWrite(QCoro::Task<> write, RefusalHandler onRefusal) {
  try {
    co_await std::move(write);
  } catch (const DocumentStoreError& error) {
    // Other store errors count as refusals, just like the exceptions of foreign types caught
    // below.
    if (error.code() != DocumentStoreError::kCancelled) {
      const auto refused = std::current_exception();
      if (onRefusal) onRefusal(refused);
      co_return TrackedWrite{refused};
    }
    // The user signed out and gave it up: the local copy went with the session.
    VellLogger::info<AppManager>(kDropped);
    co_return TrackedWrite{.dropped = true};
  } catch (...) {
    const auto error = std::current_exception();
    if (onRefusal) onRefusal(error);
    co_return TrackedWrite{error};
  }
  co_return TrackedWrite{};
}

QCoro::Task<ServerWriteOutcome> awaitServerWrite(QCoro::Task<> write, std::string label,
                                                 RefusalHandler onRefusal,
                                                 std::chrono::milliseconds timeout,
                                                 TimerSource& timers) {
  try {
    const auto tracked = co_await withTimeout(
        trackServerWrite(std::move(write), std::move(onRefusal)), timeout, timers);
    // Tested before the refusal: a dropped write carries no refusal either and would otherwise
    // read as acked.
    if (tracked.dropped) co_return ServerWriteOutcome::pending;
    co_return tracked.refusal ? ServerWriteOutcome::rejected : ServerWriteOutcome::acked;
  } catch (const TimeoutError&) {
    VellLogger::warning<AppManager>(
        "Server has not acknowledged a write; proceeding on the local queue.",
        {.data = nlohmann::ordered_json{{"write", label},
                                        {"timeout", std::to_string(timeout.count()) + " ms"}}});
    co_return ServerWriteOutcome::pending;
  }
}

QCoro::Task<bool> revertRefusedWrite(std::string label, std::string key,
                                     const LocalWriteLedger& ledger, RevertLocalCopy revert,
                                     int mark) {
  const nlohmann::ordered_json data{{"write", label}};
  // Compared when the refusal is handled, not when the write was sent: with mark 1 and a count of
  // 2 by then, a revert would overwrite the newer local value.
  if (!ledger.isLatest(key, mark)) {
    VellLogger::warning<AppManager>(
        "Not reverting a refused write; a newer update already superseded it.", {.data = data});
    co_return false;
  }
  std::exception_ptr failure;
  try {
    // An empty `revert` throws std::bad_function_call here, which is logged and answered with
    // false like a revert that fails.
    co_await revert();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    VellLogger::error<AppManager>(
        "Failed to revert a refused write. The local copy stays out of step with the server "
        "until the next snapshot corrects it.",
        {.error = LogError(exceptionText(failure)), .data = data});
    co_return false;
  }
  VellLogger::warning<AppManager>("Reverted a refused write to its previous local value.",
                                  {.data = data});
  co_return true;
}

}  // namespace meridale
