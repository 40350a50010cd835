#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "packages/tamsel/timer_source.h"

namespace meridale {

class LocalWriteLedger;

/// How a tracked server write ended for its caller.
enum class ServerWriteOutcome {
  acked,
  rejected,
  /// No answer within the time-out, or not waited for; the write stays queued and may still
  /// be confirmed or refused later.
  pending,
};

/// Called with the server's refusal of a tracked write.
using RefusalHandler = std::function<void(std::exception_ptr)>;
/// Puts a local copy back to its value before a refused write.
using RevertLocalCopy = std::function<QCoro::Task<>()>;

/// How a tracked write ended: the server's refusal, or none when it was applied or dropped.
struct TrackedWrite {
  std::exception_ptr refusal;
  /// The device gave the write up unsent (a sign-out discarded it): nothing to revert.
  bool dropped = false;
};

/// Follows `write` to its end; never fails. On failure calls `onRefusal` first, then yields
/// the error; a dropped write calls nothing.
QCoro::Task<TrackedWrite> trackServerWrite(QCoro::Task<> write, RefusalHandler onRefusal);

/// Tracks `write` and waits for it for at most `timeout`. A write still unanswered then is
/// `pending` and stays tracked, so a later refusal still reaches `onRefusal`; a dropped one is
/// `pending` too, as the server never answers it.
QCoro::Task<ServerWriteOutcome> awaitServerWrite(QCoro::Task<> write, std::string label,
                                                 RefusalHandler onRefusal,
                                                 std::chrono::milliseconds timeout,
                                                 TimerSource& timers = TimerSource::qt());

/// Runs `revert` when `mark` is still the latest marking of `key`; true when the revert ran
/// and succeeded. A failed revert is logged, never thrown.
QCoro::Task<bool> revertRefusedWrite(std::string label, std::string key,
                                     const LocalWriteLedger& ledger, RevertLocalCopy revert,
                                     int mark);

}  // namespace meridale
