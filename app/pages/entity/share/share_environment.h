#pragma once

#include <functional>
#include <optional>

#include "packages/core/account.h"
#include "packages/core/entity.h"

namespace meridale {

class AppManager;
class Box;
class ShareService;

/// What the share cards, sheets and actions read from the application: the "settings" box and
/// the signed-in user's entity and account. An off-screen card has no ancestors to find them in,
/// so they are handed down.
struct ShareEnvironment {
  Box* settings = nullptr;
  std::function<std::optional<Entity>()> user;
  std::function<std::optional<Account>()> account;
  /// None: the service provided above the action's view, else the in-app share sheet.
  ShareService* shareService = nullptr;

  /// The user and account of `appManager`.
  static ShareEnvironment of(AppManager& appManager, Box& settings);
};

}  // namespace meridale
