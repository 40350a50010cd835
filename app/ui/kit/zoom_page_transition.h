#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

/// Draws a page of the zoom transition: it scales up from slightly small and fades in as its
/// own (primary) animation runs, and grows a little while a page above it (the secondary
/// animation) comes in. Lives on the child; the look goes when it is destroyed.
class ZoomPageTransition : public QObject {
  Q_OBJECT
 public:
  /// Either animation may be null. With `allowSnapshots` the child is drawn through one
  /// cached picture while it moves.
  ZoomPageTransition(AnimationController* primary, AnimationController* secondary,
                     bool allowSnapshots, QWidget* child);
  ~ZoomPageTransition() override;

  /// Scale of a page that has just begun to come in.
  static constexpr double kEnterScale = 0.85;
  /// Scale of a page while another one has fully come in above it.
  static constexpr double kCoveredScale = 1.05;

 private:
  void apply();

  QPointer<AnimationController> m_primary;
  QPointer<AnimationController> m_secondary;
  QPointer<QWidget> m_child;
};

}  // namespace meridale
