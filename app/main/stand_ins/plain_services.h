#pragma once

#include <QCoro/QCoroTask>

namespace meridale::stand_in {

// Stand-ins for the services start-up registers before their own issues land. Each has the
// calls start-up makes and does nothing.

class OnboardingManager {
 public:
  QCoro::Task<> dispose() { co_return; }
};

class NotificationsService {
 public:
  QCoro::Task<> init() { co_return; }
  QCoro::Task<> dispose() { co_return; }
};

class RemindersService {
 public:
  QCoro::Task<> init() { co_return; }
  QCoro::Task<> dispose() { co_return; }
};

}  // namespace meridale::stand_in
