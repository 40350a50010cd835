/*
 * Holds the mounted root view behind a weak pointer, so router() throws before the first mount and
 * after the view is destroyed instead of following a dangling pointer.
 */
#include "app/routing/navigator_key.h"

#include "app/routing/router_view.h"
#include "packages/tamsel/errors.h"

namespace meridale {

RouterView* NavigatorKey::currentView() const { return static_cast<RouterView*>(m_view.data()); }

void NavigatorKey::mount(RouterView* view) { m_view = view; }

NavigatorKey& navigatorKey() {
  static NavigatorKey key;
  return key;
}

Router& router() {
  RouterView* view = navigatorKey().currentView();
  if (!view) throw BadStateError("The root navigator is not mounted.");
  return view->router();
}

}  // namespace meridale
