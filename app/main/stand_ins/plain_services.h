#pragma once

#include <QCoro/QCoroTask>
#include <optional>
#include <string>

#include "app/services/app_manager/session_services.h"

namespace meridale::stand_in {

// Stand-ins for the services start-up registers before their own issues land. Each has the
// calls start-up and sign-out make and does nothing.

class RemindersService : public RemindersReset {
 public:
  QCoro::Task<> init() { co_return; }
  QCoro::Task<> clear() override { co_return; }
  QCoro::Task<> dispose() { co_return; }
};

}  // namespace meridale::stand_in
