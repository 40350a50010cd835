/*
 * Covers the window with a backdrop that leaves a hole at the target, and hosts the pop-over
 * beside it. The follower reports target moves to onTargetChanged, which shifts the tap box at
 * once and schedules remeasure; that stores m_rect, repaints and lets the controller place the
 * card again. The controller's view state drives the fade through rebuild. Card actions and a
 * release on the target close through the controller first and run the sign's action as its
 * post-close step.
 */
#include "app/ui/sign_post/sign_post_entry_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/anchored_overlay/anchored_overlay.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/shape_defaults.h"
#include "app/ui/sign_post/target_follower.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

namespace {

// Takes the presses over the target; a release after one closes the sign.
class TapBox : public QWidget {
 public:
  TapBox(std::function<void()> onRelease, QWidget* parent)
      : QWidget(parent), m_onRelease(std::move(onRelease)) {
    setObjectName("SignPostTapBox");
  }

 protected:
  // Accepting the press makes this box the mouse grabber, so the release arrives here even if the
  // pointer has left the box by then.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (m_onRelease) m_onRelease();
  }

 private:
  std::function<void()> m_onRelease;
};

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// The sign's outline shape, else the standard superellipse, with the highlight border.
Decoration highlightFor(const std::optional<Decoration>& shape, const QColor& border) {
  Decoration d = RoundedSuperellipseBorderExt::call(CornerRadii{16, 16, 16, 16});
  if (shape) {
    d.shape = shape->shape;
    d.radii = shape->radii;
  }
  d.border = Decoration::Border{border, 1.0, Decoration::BorderPosition::inside};
  return d;
}

}  // namespace

QPainterPath inverseRoundedRect(const QRectF& box, const QRectF& hole, double radius) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addRect(box);
  // Points inside both shapes are enclosed twice and stay unfilled. An empty hole adds nothing to
  // the path, so the whole box is covered.
  path.addRoundedRect(hole, radius, radius);
  return path;
}

SignPostEntryWidget::SignPostEntryWidget(Settings settings, QWidget* logicalParent, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)) {
  setObjectName("SignPostEntryWidget");
  AncestorLookup::setLogicalParent(this, logicalParent);
  m_window = logicalParent ? logicalParent->window() : nullptr;
  if (m_window) {
    setGeometry(QRect(QPoint(), m_window->size()));
    // Lets eventFilter see the window's resizes, since a plain child widget does not follow its
    // parent's size.
    m_window->installEventFilter(this);
  }

  AnimationClock* clock = AnimationClock::of(this);
  m_highlight = std::make_unique<AnimatedValue<double>>(
      clock, 0.0, [](const double& a, const double& b, double t) { return a + (b - a) * t; },
      kFadeMs, Curves::linear());
  m_highlight->onChanged([this](const double&) { update(); });

  AnchoredOverlayController::Options options;
  options.margin = QMarginsF(kMargin, kMargin, kMargin, kMargin);
  options.spawnBoxBuilder = [this](QWidget*) -> std::optional<QRectF> {
    // Falls back to a direct measurement while nothing is stored yet, and to an empty rectangle
    // when there is no usable target.
    if (m_rect) return m_rect;
    return measure().value_or(QRectF());
  };
  options.windowSafeAreaBuilder = [this](std::optional<QRectF>) -> std::optional<QRectF> {
    return m_window ? QRectF(QPointF(), m_window->size()) : QRectF();
  };
  options.closeDurationMs = kCloseMs;
  options.spawnBoxKey = m_settings.key;
  options.clock = clock;
  m_controller = new AnchoredOverlayController(std::move(options));
  m_controller->setOriginalAnchorSide(m_settings.side);
  // Each change of view state reaches rebuild, so the backdrop fades with the pop-over and needs
  // no trigger of its own.
  connect(m_controller, &AbstractOverlayPositioningController::viewStateChanged, this,
          &SignPostEntryWidget::rebuild);

  AnchoredOverlay::Settings popover;
  // m_tapLayer and m_tapBox stay null until the pop-over has called this builder.
  popover.childBuilder = [this](QWidget*, std::function<bool()>) { return buildTapLayer(); };
  popover.entry.overlayBuilder = [this](QWidget* context, std::function<void()>) -> QWidget* {
    const auto closeThen = [this,
                            controller = QPointer(m_controller)](std::function<void()> postClose) {
      return [this, controller, postClose] {
        // The card may keep these actions longer than this widget lives. The destructor deletes
        // the controller, so a null controller means `this` must not be touched.
        if (!controller) return;
        // Done while the card still holds the focus; keysToTarget does nothing once the focus is
        // elsewhere.
        keysToTarget();
        controller->animateClose(postClose);
      };
    };
    if (!m_settings.builder) return new QWidget;
    return m_settings.builder(context, closeThen(m_settings.onDismiss),
                              closeThen(m_settings.onNext));
  };
  popover.entry.borderRadius = kHoleRadius;
  popover.entry.border = BorderSide{withAlpha(ThemeProvider::colorSchemeOf(this).primary, 0.5), 1};
  popover.entry.margin = options.margin;
  popover.entry.width = kCardWidth;
  popover.entry.dismissOnTapOutside = false;
  popover.entry.scrollable = false;
  popover.entry.overlayWrapperBuilder = m_settings.overlayEffectBuilder;
  popover.controller = m_controller;
  popover.side = m_settings.side;
  // The child here is the tap layer, not the target; the rectangle to anchor at comes from
  // spawnBoxBuilder.
  popover.markChildAsSpawnBox = false;
  popover.inlineMode = true;
  m_popover = new AnchoredOverlay(std::move(popover), this);
  m_popover->setGeometry(rect());

  m_follower = new TargetFollower(
      m_settings.key ? m_settings.key->widget.data() : nullptr, [this] { onTargetChanged(); },
      this);
  afterFirstFrame(this, [this] {
    // Waits for the first frame because remeasure discards the rectangle while this widget is
    // hidden.
    remeasure();
    onTargetChanged();
  });
}

SignPostEntryWidget::~SignPostEntryWidget() {
  if (m_window) m_window->removeEventFilter(this);
  // The follower's callback uses the pop-over's tap box and the controller, so it has to stop
  // before either is deleted.
  delete m_follower;
  // The pop-over goes before the controller it listens to.
  delete m_popover;
  m_controller->dispose();
  delete m_controller;
}

QWidget* SignPostEntryWidget::buildTapLayer() {
  m_tapLayer = new QWidget;
  m_tapLayer->setObjectName("SignPostTapLayer");
  m_tapBox = new TapBox(
      [this, controller = QPointer(m_controller)] {
        if (controller) controller->animateClose(m_settings.onNext);
      },
      m_tapLayer);
  // An empty box receives no presses until onTargetChanged lays it over the target.
  m_tapBox->resize(0, 0);
  return m_tapLayer;
}

std::optional<QRectF> SignPostEntryWidget::measure() const {
  QWidget* target = m_settings.key ? m_settings.key->widget.data() : nullptr;
  // The check that both share a window also ensures that m_window is an ancestor of the target,
  // which mapTo requires.
  if (!target || !m_window || !target->isVisible() || target->window() != m_window)
    return std::nullopt;
  return QRectF(target->mapTo(m_window.data(), QPoint(0, 0)), target->size());
}

bool SignPostEntryWidget::remeasure() {
  // A hidden entry merely forgets its rectangle; a visible entry without a usable target gives the
  // sign up through onDiscontinue. True means that m_rect is fresh and the card can be placed
  // again.
  if (!isVisible()) {
    m_rect.reset();
    return false;
  }
  const std::optional<QRectF> rect = measure();
  if (!rect) {
    if (m_settings.onDiscontinue) m_settings.onDiscontinue();
    return false;
  }
  m_rect = rect;
  rebuild();
  return true;
}

void SignPostEntryWidget::onTargetChanged() {
  const std::optional<QRectF> rect = measure();
  const std::optional<QRect> now = rect ? std::optional(rect->toRect()) : std::nullopt;
  // The tap box follows the target at once, like a layer linked to it.
  if (now && m_window && m_window->isAncestorOf(m_tapLayer))
    m_tapBox->setGeometry(
        QRect(m_tapLayer->mapFrom(m_window.data(), now->topLeft() + kTapBoxOffset), now->size()));
  // m_followed tells the first call apart from a recorded missing target: on the first call
  // m_followedRect is empty too, and a missing target would otherwise pass for unchanged.
  if (m_followed && now == m_followedRect) return;
  m_followed = true;
  m_followedRect = now;

  // The rest re-measures once the move has been drawn; the first time two frames later,
  // when the page's layout has settled.
  if (m_remeasurePending) return;
  // Further moves before the frame join the pending step. It measures when it runs, so the latest
  // position counts.
  m_remeasurePending = true;
  auto step = [this] {
    // Cleared before measuring, so that a move reported during remeasure can schedule another
    // step.
    m_remeasurePending = false;
    if (remeasure()) m_controller->recalculatePosition();
  };
  if (m_waitedSecondFrame) {
    postFrame(this, step);
    return;
  }
  m_waitedSecondFrame = true;
  postFrame(this, [this, step] { postFrame(this, step); });
}

void SignPostEntryWidget::rebuild() {
  // Turns false as soon as closing starts, so the fade runs alongside the pop-over's close; both
  // are set to 300 ms.
  const bool shown = m_controller->viewState() && !m_controller->isClosing();
  m_highlight->animateTo(shown ? 1.0 : 0.0);
  update();
}

void SignPostEntryWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The entry covers the window from its origin: window coordinates are this widget's.
  const QRectF target = m_rect.value_or(QRectF());
  // The outline and the backdrop fade in and out together, to half opacity.
  const double opacity = 0.5 * m_highlight->value();
  const QColor primary = ThemeProvider::colorSchemeOf(this).primary;
  highlightFor(m_settings.anchorShape, withAlpha(primary, opacity)).paint(painter, target);
  painter.fillPath(inverseRoundedRect(rect(), target, kHoleRadius), withAlpha(Qt::black, opacity));
}

void SignPostEntryWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The constructor sets this widget's geometry before m_popover exists. Qt holds back the resize
  // event of a hidden widget until it is shown, and by then the pop-over is there.
  m_popover->setGeometry(rect());
}

bool SignPostEntryWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Resize)
    setGeometry(QRect(QPoint(), m_window->size()));
  // Returning false leaves the resize for the window itself to handle.
  return false;
}

// The page below must not see any pointer input while the sign is up.
void SignPostEntryWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }
// QWidget's default handlers ignore such events, and Qt would then offer them to the parent.
void SignPostEntryWidget::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void SignPostEntryWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void SignPostEntryWidget::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void SignPostEntryWidget::wheelEvent(QWheelEvent* event) { event->accept(); }

// A card closed from the keys leaves them on what it pointed at: as it hides, they would go
// to the next stop of the window, or nowhere a reader can name.
void SignPostEntryWidget::keysToTarget() {
  // Focus outside this entry belongs to something else and is left where it is.
  if (!isAncestorOf(QApplication::focusWidget()) || !m_settings.key) return;
  if (QWidget* target = firstTabStopIn(m_settings.key->widget))
    target->setFocus(Qt::TabFocusReason);
}

}  // namespace meridale
