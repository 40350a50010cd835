#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/routing/router_state.h"

namespace meridale {

class AnimationClock;
class AnimationController;
class BlurredSun;
class Router;
class Sky;

/// The backdrop of the onboarding routes: a full-window sky at the route's hour, a large glowing
/// sun that glides to the route's place and colour, and the routed pages on top. Pages reach it
/// with `of` / `maybeOf`.
///
/// It follows the router's history: each change of the top onboarding page (its location or
/// its extra) is a new router state. Animations and delays run on the AnimationClock above it.
class SkyShellBackground : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSkyTransitionMs = 1200;
  static constexpr qint64 kColorMs = 1000;
  static constexpr qint64 kFirstMoveDelayMs = 500;
  static constexpr qint64 kFirstMoveMs = 1500;
  static constexpr qint64 kLaterMoveMs = 1000;

  /// Shows `page` (taken over) over the sky for the route of `state`. With a `router` it
  /// follows that router's onboarding pages.
  SkyShellBackground(RouterState state, QWidget* page, Router* router = nullptr,
                     QWidget* parent = nullptr);
  ~SkyShellBackground() override;

  /// The nearest backdrop above `context`; throws BadStateError without one.
  static SkyShellBackground& of(const QWidget* context);
  /// The nearest backdrop above `context`, or null.
  static SkyShellBackground* maybeOf(const QWidget* context);

  /// The alternative look of "/accessibility"; a new value restyles the sun and the sky.
  void setAccessibilityAlt(bool alt);
  bool accessibilityAlt() const { return m_accessibilityAlt; }

  /// Takes a new router state: a different location or extra moves the sun and the sky.
  void setRouterState(RouterState state);
  const RouterState& routerState() const { return m_state; }

  /// The stored sun rectangle, none before the first layout.
  std::optional<QRectF> storedSunRect() const { return m_sunRect; }
  /// The rectangle the sun is drawn in now.
  std::optional<QRectF> shownSunRect() const;
  /// The sun's colour now.
  QColor sunColor() const;
  bool initialLayout() const { return m_initialLayout; }
  qint64 sunMoveDurationMs() const { return m_moveMs; }
  Sky* sky() const { return m_sky; }
  BlurredSun* sun() const { return m_sun; }
  QWidget* page() const { return m_page; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void open();
  void close();
  void followRouter();
  void onStateChanged();
  void checkSun();
  void rebuild();
  void moveSunTo(const QRectF& target);
  void applySunFrame();
  void applySky();
  void watchWindow();

  RouterState m_state;
  QPointer<Router> m_router;
  QWidget* m_page;
  Sky* m_sky;
  BlurredSun* m_sun;
  QPointer<AnimationClock> m_clock;
  bool m_opened = false;
  bool m_accessibilityAlt = false;
  bool m_initialLayout = true;

  // The colour tween from the colour shown when the route changed to the new target.
  std::unique_ptr<AnimationController> m_sunController;
  QColor m_colorBegin;
  QColor m_colorEnd;

  std::optional<QRectF> m_sunRect;
  std::unique_ptr<AnimationController> m_moveController;
  QRectF m_moveFrom;
  QRectF m_moveTo;
  qint64 m_moveMs = kFirstMoveMs;
  QEasingCurve m_moveCurve;
  QPointer<QWidget> m_watchedWindow;
};

}  // namespace meridale
