#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/ui/scaffold/title_strip_metrics.h"
#include "app/ui/transitions/zoom_curves.h"
#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

/// Height of the title strip at the top of a page, which stays put while the page zooms.
inline int zoomTitleStripHeight() { return scaffoldTitleStripHeight(); }

/// Animates a page as it comes and goes: an opening page grows from 0.85 and fades in, a
/// closing one shrinks to 0.9 and fades out; while another page opens on top this one grows
/// to 1.05 and fades out, and when that page closes it settles back from 1.1. While moving,
/// the page is drawn from one snapshot taken when the movement starts, or live when none can
/// be taken. The title strip is drawn unscaled. Lives on the child; the look goes with it.
class ZoomPageTransition : public QObject {
  Q_OBJECT
 public:
  /// `animation` rises while the page opens and falls while it closes; `secondaryAnimation`
  /// rises while a page opens on top. Either may be null (then it rests).
  ZoomPageTransition(AnimationController* animation, AnimationController* secondaryAnimation,
                     bool allowSnapshotting, QWidget* child,
                     int stripHeight = zoomTitleStripHeight());
  ~ZoomPageTransition() override;

  /// One of the two nested switchers: the movement in use and its own animation's value.
  struct Movement {
    zoom::Kind kind = zoom::Kind::enter;
    bool reverse = false;
    double value = 1.0;
    /// Its animation runs, so a snapshot may be drawn.
    bool running = false;
  };
  /// Driven by the page's own animation (enter while it opens, exit while it closes).
  Movement outer() const;
  /// Driven by the secondary animation (exit while a page opens on top, enter after).
  Movement inner() const;

  /// The page's scale about its centre and its opacity as drawn now.
  zoom::Look look() const;
  /// Whether the page is drawn from its snapshot now (else live or untouched).
  bool drawsSnapshot() const;
  /// Whether it moves at all: when neither animation runs the page is drawn as it is.
  bool isMoving() const;
  /// Whether the unscaled title strip is drawn: not while the page goes away.
  bool drawsStrip() const;
  int stripHeight() const { return m_stripHeight; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Effect;
  struct Switcher {
    QPointer<AnimationController> animation;
    bool drivenReversed = false;  // the inner switcher follows 1 - secondary
    AnimationController::Status effective = AnimationController::Status::dismissed;
  };
  static AnimationController::Status effectiveStatus(AnimationController::Status last,
                                                     AnimationController::Status now);
  Movement movementOf(const Switcher& switcher, zoom::Kind forwardKind, bool forwardReverse,
                      zoom::Kind reverseKind, bool reverseReverse) const;
  void watch(Switcher& switcher);
  void onStatusChanged();
  void takeSnapshot();
  void refresh();

  Switcher m_outer, m_inner;
  bool m_allowSnapshotting;
  QPointer<QWidget> m_child;
  int m_stripHeight;
  QPixmap m_snapshot;
  bool m_snapshotFailed = false;
  Effect* m_effect = nullptr;
};

}  // namespace meridale
