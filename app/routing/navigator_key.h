#pragma once

#include <QPointer>

namespace meridale {

class Router;
class RouterView;

/// Handle of the root navigator, for services that navigate or show sheets outside a screen.
class NavigatorKey {
 public:
  /// The mounted root navigator, or nullptr.
  RouterView* currentView() const;
  /// Called by the root RouterView; the handle lets go when the view is destroyed.
  void mount(RouterView* view);

 private:
  QPointer<QObject> m_view;
};

/// The root navigator's handle, one per process.
NavigatorKey& navigatorKey();
/// The router of the mounted root navigator; throws BadStateError when none is mounted.
Router& router();

}  // namespace meridale
