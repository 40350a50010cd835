/*
 * Turns a router state into the setup the navigator shows a page with; both transitions share one
 * base and differ in kind and length.
 */
#include "app/routing/page_transitions.h"

namespace meridale {

namespace {

PageSetup pageOf(const RouterState& state) {
  PageSetup page;
  page.key = state.pageKey;
  page.name = state.name.isEmpty() ? state.path : state.name;
  page.arguments = state.pathParameters;
  // Inserting last lets the query win on an equal key: "/entity/5?id=7" gives an id of 7.
  page.arguments.insert(state.queryParameters);
  page.restorationId = state.pageKey;
  return page;
}

}  // namespace

PageSetup materialTransition(const RouterState& state) {
  PageSetup page = pageOf(state);
  page.transition = PageTransitionKind::standard;
  page.forwardMs = page.reverseMs = kStandardTransitionMs;
  return page;
}

PageSetup zoomTransition(const RouterState& state) {
  PageSetup page = pageOf(state);
  page.transition = PageTransitionKind::zoom;
  page.forwardMs = page.reverseMs = kZoomTransitionMs;
  page.barrierDismissible = false;
  return page;
}

}  // namespace meridale
