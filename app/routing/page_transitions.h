#pragma once

#include <QMap>
#include <QString>

#include "app/routing/router_state.h"

namespace meridale {

/// How a page comes in and goes.
enum class PageTransitionKind {
  /// A short fade with a slight rise.
  standard,
  /// The zoom: a scale and fade, behind a barrier that does not dismiss.
  zoom,
};

/// How the navigator shows a page, apart from its content.
struct PageSetup {
  QString key;
  /// The route's name, else its path.
  QString name;
  /// Path parameters with the query parameters over them.
  QMap<QString, QString> arguments;
  QString restorationId;
  PageTransitionKind transition = PageTransitionKind::standard;
  qint64 forwardMs = 0;
  qint64 reverseMs = 0;
  bool maintainState = true;
  bool fullscreenDialog = false;
  bool opaque = true;
  bool barrierDismissible = false;
  bool allowSnapshots = true;
  bool canPop = true;
};

/// Length of the standard transition each way, in ms.
inline constexpr qint64 kStandardTransitionMs = 250;
/// Length of the zoom transition each way, in ms.
inline constexpr qint64 kZoomTransitionMs = 300;

/// A page with the standard transition.
PageSetup materialTransition(const RouterState& state);
/// A page with the zoom transition.
PageSetup zoomTransition(const RouterState& state);

}  // namespace meridale
