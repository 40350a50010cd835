#pragma once

#include <QCoro/QCoroTask>
#include <optional>
#include <string>

#include "packages/core/account.h"
#include "packages/core/entity.h"

namespace meridale {

/// The hook of a demo mode that holds no demo data: the entity lookups, the reminder service
/// and the developer settings consult it, and with no data it never changes an outcome.
class DemoMode {
 public:
  /// The one instance; it has no state.
  static DemoMode& instance();

  /// Start-up's call; there is nothing to start.
  QCoro::Task<> init() { co_return; }
  QCoro::Task<> setEnabled(bool enabled) { co_return; }
  std::optional<Entity> entityById(const std::string& id) const { return std::nullopt; }
  bool ownsEntity(const std::string& id) const { return false; }
  std::optional<Account> decorateOrNull(std::optional<Account> account) const { return account; }
};

}  // namespace meridale
