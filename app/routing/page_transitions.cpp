#include "app/routing/page_transitions.h"

namespace meridale {

namespace {

PageSpec pageOf(const RouterState& state) {
  PageSpec page;
  page.key = state.pageKey;
  page.name = state.name.isEmpty() ? state.path : state.name;
  page.arguments = state.pathParameters;
  page.arguments.insert(state.queryParameters);
  page.restorationId = state.pageKey;
  return page;
}

}  // namespace

PageSpec materialTransition(const RouterState& state) {
  PageSpec page = pageOf(state);
  page.transition = PageTransitionKind::standard;
  page.forwardMs = page.reverseMs = kStandardTransitionMs;
  return page;
}

PageSpec zoomTransition(const RouterState& state) {
  PageSpec page = pageOf(state);
  page.transition = PageTransitionKind::zoom;
  page.forwardMs = page.reverseMs = kZoomTransitionMs;
  page.barrierDismissible = false;
  return page;
}

}  // namespace meridale
