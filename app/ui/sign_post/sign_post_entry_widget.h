#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/ui/sign_post/sign.h"

namespace meridale {

template <class T>
class AnimatedValue;
class AnchoredOverlay;
class AnchoredOverlayController;
class TargetFollower;

// The path of a backdrop over `box` with a rounded hole at `hole`: both shapes filled by
// the even-odd rule, so everything but the hole is covered.
QPainterPath inverseRoundedRect(const QRectF& box, const QRectF& hole, double radius);

// What the current sign puts over the whole window: a dimmed backdrop with a rounded
// hole around the target, an outline on the target and the sign's pop-over below it. It
// takes every pointer event, so the page underneath receives none; a release on the
// target closes the sign with `onNext`, after the pop-over's close.
class SignPostEntryWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kCloseMs = 300;
  static constexpr qint64 kFadeMs = 300;
  static constexpr double kHoleRadius = 16;
  static constexpr double kCardWidth = 300;
  static constexpr double kMargin = 16;
  // Where the tap box sits relative to the target rectangle.
  static constexpr QPoint kTapBoxOffset{-4, -4};

  // Taken from the sign; the actions are the ones the manager guards.
  struct Settings {
    std::shared_ptr<WidgetKey> key;
    Sign::Builder builder;
    std::function<void()> onDismiss;
    std::function<void()> onNext;
    std::function<void()> onDiscontinue;
    AnchoredSide side = AnchoredSide::bottom;
    std::optional<Decoration> anchorShape;
    Sign::EffectBuilder overlayEffectBuilder;
  };

  // `logicalParent` is the page's sign-post overlay: lookups from the pop-over go there.
  SignPostEntryWidget(Settings settings, QWidget* logicalParent, QWidget* parent = nullptr);
  ~SignPostEntryWidget() override;

  AnchoredOverlayController* controller() const { return m_controller; }
  AnchoredOverlay* popover() const { return m_popover; }
  // The receiver of releases over the target.
  QWidget* tapBox() const { return m_tapBox; }
  // The target in window coordinates as last measured; none before the first frame.
  std::optional<QRectF> targetRect() const { return m_rect; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void keysToTarget();
  QWidget* buildTapLayer();
  std::optional<QRectF> measure() const;
  bool remeasure();
  void onTargetChanged();
  void rebuild();

  Settings m_settings;
  QPointer<QWidget> m_window;
  AnchoredOverlayController* m_controller = nullptr;
  AnchoredOverlay* m_popover = nullptr;
  QWidget* m_tapLayer = nullptr;
  QWidget* m_tapBox = nullptr;
  TargetFollower* m_follower = nullptr;
  std::optional<QRectF> m_rect;
  std::optional<QRect> m_followedRect;
  bool m_followed = false;
  bool m_waitedSecondFrame = false;
  bool m_remeasurePending = false;
  // 0 hidden, 1 shown: the strength of the outline and the backdrop.
  std::unique_ptr<AnimatedValue<double>> m_highlight;
};

}  // namespace meridale
