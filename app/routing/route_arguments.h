#pragma once

#include <optional>
#include <string>

#include "packages/core/entity.h"

namespace meridale {

/// Argument of the entity pages.
struct EntityPageArgs {
  std::string id;
  /// Lets the page show the entity before the store delivers it.
  std::optional<Entity> entity = std::nullopt;
  /// The edit page opens its location search at once.
  bool openLocationSearch = false;
  /// The entity is the signed-in user's own.
  bool isOwnEntity = false;
};

/// Argument of the changelog pages.
struct ChangelogPageArgs {
  std::optional<std::string> version = std::nullopt;
};

/// Argument of the sign-in page.
struct SignInPageArgs {
  /// The extra was the text "linking": add a sign-in to the current account.
  bool linking = false;
  /// The extra when it was a bool.
  bool flag = false;
};

/// Argument of the dock or menu-bar choice.
struct SystemTrayPageArgs {
  /// Shown as a step of onboarding.
  bool onboarding = false;
};

/// Argument of the add page: an initial text for the new entity.
struct AddEntityPageArgs {
  std::optional<QString> initialText = std::nullopt;
};

}  // namespace meridale
