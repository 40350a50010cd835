#pragma once

namespace meridale {

// Batches the property changes of one store action: observers and reactions see
// them once, when the outermost guard ends. Name it "Store.method" for the logs.
class ActionGuard {
 public:
  explicit ActionGuard(const char* name);
  ~ActionGuard();
  ActionGuard(const ActionGuard&) = delete;
  ActionGuard& operator=(const ActionGuard&) = delete;
};

}  // namespace meridale
