#pragma once

#include <QEasingCurve>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>

#include "app/ui/sky/sky_state.h"
#include "meridale_export.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

/// The parameters of a sky view; all optional.
struct SkyParams {
  /// The moment to show, read in its own zone; absent follows the minute wall clock.
  std::optional<QDateTime> time{};
  /// Whose day is shown; absent is the default day in the device's zone.
  LocationModelPtr location{};
  /// Forces one phase.
  std::optional<SkyPhase> phase{};
  /// Absent: none when a phase is forced or muted, else the default interpolated transition.
  std::optional<SkyTransition> transition{};
  /// Paint the gradient over at least `minGradientHeight`, centred on the view.
  bool useMinGradientHeight = false;
  double minGradientHeight = 200;
  /// Opacity of the painted sky, animated when it changes.
  double opacity = 1.0;
  std::chrono::milliseconds opacityDuration{300};
  QEasingCurve opacityCurve = Curves::easeInOut();
  /// Grey, dimmed sky with fixed star opacity 0.3.
  bool muted = false;
};

/// The animated sky of a place at a moment, or in a fixed phase: a painted layer (gradient and
/// stars) under one child that fills the view. The layer ignores input and repaints only when
/// the painted frame changes; the child is never touched by it. A live sky follows the minute
/// wall clock while shown. Animations run on the AnimationClock provided above `parent` when
/// the view is made (the system clock without one).
class MERIDALE_EXPORT Sky : public QWidget {
  Q_OBJECT
 public:
  /// Takes ownership of `child` (which may be null).
  explicit Sky(QWidget* child, SkyParams params = {}, QWidget* parent = nullptr);
  ~Sky() override;

  /// New parameters, as when the view is rebuilt by its owner.
  void setParams(SkyParams params);
  const SkyParams& params() const { return m_params; }
  QWidget* child() const { return m_child; }
  const SkyState& state() const { return *m_state; }
  /// The opacity the layer paints with now.
  double paintedOpacity() const;
  /// Paints the layer only inside `path` (the view's own coordinates), with anti-aliased edges;
  /// an empty path paints the whole view. Cheaper than clipping the view with an effect, which
  /// renders it off screen on every frame.
  void setClipPath(const QPainterPath& path);
  const QPainterPath& clipPath() const { return m_clipPath; }
  /// Shows the target sky at once, ending a run under way: for a view coming back into sight,
  /// whose last frame the user no longer has in mind.
  void skipTransition();
  /// Lets go of the pictures kept for painting; the next paint makes them again.
  void dropPaintCache();
  bool keepsPaintCache() const;

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Layer;

  static SkyOptions optionsOf(const SkyParams& params);

  SkyParams m_params;
  QPainterPath m_clipPath;
  Layer* m_layer;
  QPointer<QWidget> m_child;
  AnimationController m_opacityController;
  double m_opacityFrom = 1.0;
  std::unique_ptr<SkyState> m_state;
};

}  // namespace meridale
