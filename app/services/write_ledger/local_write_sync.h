#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/services/write_ledger/server_write.h"

namespace meridale {

/// One optimistic local write: what to log it as, its ledger key and mark, and how to put the
/// local copy back.
struct LocalWrite {
  std::string label;
  std::string key;
  int mark = 0;
  RevertLocalCopy revert;
};

/// Sends the server side of a local write that already happened. A refusal is logged and
/// reverted by the ledger rule. Waited for, a rejection returns only after its revert ran;
/// otherwise (or when still unanswered at `serverTimeout`) the result is `pending` and a later
/// refusal reverts in the background, then calls `onBackgroundRevert` with the label.
QCoro::Task<ServerWriteOutcome> syncLocalWrite(
    std::shared_ptr<const LocalWriteLedger> ledger, LocalWrite local, QCoro::Task<> write,
    bool waitForServer, std::chrono::milliseconds serverTimeout = std::chrono::seconds(10),
    TimerSource& timers = TimerSource::qt(),
    std::function<void(const std::string&)> onBackgroundRevert = {});

}  // namespace meridale
