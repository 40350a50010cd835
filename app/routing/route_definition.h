#pragma once

#include <QString>
#include <any>
#include <functional>
#include <optional>
#include <vector>

#include "app/routing/page_transitions.h"
#include "app/routing/router_state.h"

namespace meridale {

/// A guard: the location to go to instead, or none to stay.
using RouteRedirect =
    std::function<std::optional<QString>(const RouterState&, const RouteGuardValues&)>;
/// Builds a page's argument from the navigation; an empty value means none.
using PageArguments = std::function<std::any(const RouterState&)>;

/// One route of the tree: its path (joined to its parent's), name, page, argument rule,
/// guard, transition and children.
struct RouteDefinition {
  QString path = {};
  QString name = {};
  /// The registered page's name ("HomePageWrapper").
  QString page = {};
  PageArguments arguments = {};
  RouteRedirect redirect = {};
  PageTransitionKind transition = PageTransitionKind::standard;
  std::vector<RouteDefinition> children = {};
};

/// A shell: routes shown inside one nested navigator, wrapped by the shell's builder.
struct ShellDefinition {
  /// The nested navigator's key.
  QString key = {};
  /// The registered shell builder's name; empty shows the navigator unchanged.
  QString builder = {};
  RouteRedirect redirect = {};
  std::vector<RouteDefinition> routes = {};
};

/// Everything the router is built from.
struct RouterConfig {
  QString initialLocation = {};
  /// Runs for every navigation, before the routes' own guards.
  RouteRedirect topLevelRedirect = {};
  std::vector<ShellDefinition> shells = {};
  /// Redirects in a row beyond this end on the not-found page.
  int redirectLimit = 5;
  /// Reads the live guard values; called once per navigation. None reads all false.
  std::function<RouteGuardValues()> guardValues = {};
};

}  // namespace meridale
