/*
 * Keeps a floating pop-over body in step with its controller and closes it when the user dismisses
 * it. Showing the entry, resizing its window or a controller request posts a measurement for after
 * the frame. The measured size goes to the controller, whose changed signal leads back to
 * controllerListener, which updates the container's limits and arrow and then moves and fades the
 * entry. Positions are exchanged in window coordinates for the body without kPaintRoom, so the
 * code converts between that box and the larger widget geometry. The application event filter is
 * installed only while the body is visible and may be dismissed.
 */
#include "app/ui/anchored_overlay/anchored_overlay_entry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "app/ui/anchored_overlay/anchored_container.h"
#include "app/ui/anchored_overlay/arrow_key_focus_navigator.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/wrap_if.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animated_value.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {

constexpr qint64 kMoveMs = 350;
constexpr qint64 kFadeMs = 100;

// Scrolls vertically, but asks for its content's full size: the entry limits it.
class BodyScrollArea : public QScrollArea {
 public:
  // setWidget turns on autoFillBackground for the content, so the fills can only be cleared after
  // that call.
  explicit BodyScrollArea(QWidget* content) {
    setFrameShape(QFrame::NoFrame);
    // Not a stop of its own when Tab moves through the body's controls.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(content);
    // The scroll area fills its content by default; the container paints the surface.
    content->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
  }
  // A content's fixed or minimum width counts: its size hint alone may be narrower.
  QSize sizeHint() const override {
    const QWidget* content = widget();
    // The maximum is applied last: a hint of 180 with a minimum of 240 asks for 240, but a maximum
    // of 200 would bring that down to 200.
    return content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
  }
  // A zero minimum lets the layout make the area smaller than its content, which is when scrolling
  // begins.
  QSize minimumSizeHint() const override { return {0, 0}; }
};

// The arrow sits on the body edge that faces the spawn box, so a body above the box has its arrow
// on the bottom edge.
AnchorEdge arrowEdgeFor(ResolvedAnchoredSide side) {
  switch (side) {
    case ResolvedAnchoredSide::top:
      return AnchorEdge::bottom;
    case ResolvedAnchoredSide::bottom:
      return AnchorEdge::top;
    case ResolvedAnchoredSide::left:
      return AnchorEdge::right;
    case ResolvedAnchoredSide::right:
      return AnchorEdge::left;
  }
  return AnchorEdge::top;
}

// The margin without the inset that faces the spawn box.
QMarginsF marginFor(const std::optional<QMarginsF>& margin, ResolvedAnchoredSide side) {
  // An absent margin counts as zero. With 8 on all sides and the body below the box, the top
  // becomes 0 and the other three stay 8, so only the arrow's shift separates body and box.
  QMarginsF m = margin.value_or(QMarginsF());
  switch (side) {
    case ResolvedAnchoredSide::bottom:
      m.setTop(0);
      break;
    case ResolvedAnchoredSide::top:
      m.setBottom(0);
      break;
    case ResolvedAnchoredSide::right:
      m.setLeft(0);
      break;
    case ResolvedAnchoredSide::left:
      m.setRight(0);
      break;
  }
  return m;
}

}  // namespace

AnchoredOverlayEntry::AnchoredOverlayEntry(AnchoredOverlayController* controller,
                                           AnchoredOverlayEntrySettings settings,
                                           QWidget* logicalParent, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_settings(std::move(settings)) {
  setObjectName("AnchoredOverlayEntry");
  setAttribute(Qt::WA_TranslucentBackground);
  // Set before build() runs, so the builders can already look things up through the opener.
  AncestorLookup::setLogicalParent(this, logicalParent);
  m_window = logicalParent ? logicalParent->window() : window();
  build();

  AnimationClock* clock = AnimationClock::of(this);
  m_position = std::make_unique<AnimatedValue<QPointF>>(
      clock, QPointF(),
      [](const QPointF& a, const QPointF& b, double t) { return a + (b - a) * t; }, kMoveMs,
      Curves::easeOutQuint());
  m_position->onChanged([this](const QPointF& p) { applyPosition(p); });
  m_opacity = std::make_unique<AnimatedValue<double>>(
      clock, 0.0, [](const double& a, const double& b, double t) { return a + (b - a) * t; },
      kFadeMs, Curves::linear());
  // Matches the opacity value's start of 0.0, so the entry is not seen before its first placement.
  TransformEffect::of(this)->setValues({.opacity = 0.0});
  m_opacity->onChanged([this](const double& o) {
    TransformEffect* effect = TransformEffect::of(this);
    if (!effect) return;
    auto values = effect->values();
    values.opacity = o;
    effect->setValues(values);
  });

  connect(controller, &AbstractOverlayPositioningController::repositionRequestChanged, this,
          &AnchoredOverlayEntry::onRepositionRequest);
  connect(controller, &AbstractOverlayPositioningController::changed, this,
          &AnchoredOverlayEntry::controllerListener);
  if (m_window) m_window->installEventFilter(this);
  // The signals report only later changes, so the controller's present state is taken over once
  // here.
  controllerListener();
}

AnchoredOverlayEntry::~AnchoredOverlayEntry() {
  m_active = false;
  ++m_requests;
  setDismissFilter(false);
  if (m_window) m_window->removeEventFilter(this);
}

void AnchoredOverlayEntry::build() {
  // Captures a guarded pointer to the controller and not the entry, so content may keep the
  // callback after either is gone.
  const auto close = [controller = m_controller] {
    if (controller) controller->animateClose();
  };
  QWidget* content =
      m_settings.overlayBuilder ? m_settings.overlayBuilder(this, close) : new QWidget;
  content = wrapIf(m_settings.scrollable, content,
                   [](QWidget* inner) { return new BodyScrollArea(inner); });
  // From inside out the nesting is content, optional scroll area, container, optional wrapper,
  // navigator. m_container keeps pointing at the container itself, since settings and measurements
  // need it and not the wrapper.
  m_container = new AnchoredContainer(content, this);
  QWidget* body = wrapIf(bool(m_settings.overlayWrapperBuilder), m_container,
                         [this](QWidget* c) { return m_settings.overlayWrapperBuilder(this, c); });
  m_navigator = new ArrowKeyFocusNavigator(body, this);
  m_navigator->installEventFilter(this);
}

QRectF AnchoredOverlayEntry::bodyRect() const {
  const int room = AnchoredContainer::kPaintRoom;
  const QPoint topLeft = m_window && m_window->isAncestorOf(m_container)
                             ? m_container->mapTo(m_window, QPoint(0, 0))
                             : m_container->mapTo(this, QPoint(0, 0)) + pos();
  // The container has kPaintRoom on each side for what it paints outside the body, so that is
  // taken off all four edges.
  return QRectF(topLeft, m_container->size()).adjusted(room, room, -room, -room);
}

std::optional<QSizeF> AnchoredOverlayEntry::measuredBody() const {
  // Applies pending layout changes first; otherwise the size read below could be from before the
  // content changed.
  if (m_navigator->layout()) m_navigator->layout()->activate();
  const QSize size = m_navigator->size() -
                     QSize(2 * AnchoredContainer::kPaintRoom, 2 * AnchoredContainer::kPaintRoom);
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return QSizeF(size);
}

void AnchoredOverlayEntry::onRepositionRequest() {
  if (!m_active) return;
  // Each request takes a new number and only the latest passes the check in the posted step.
  // Requests 1, 2 and 3 in one frame all post, but only 3 places the body.
  const int request = ++m_requests;
  postFrame(this, [this, request] {
    if (!m_active || request != m_requests || !m_controller) return;
    m_controller->updateOverlayPosition(this, measuredBody());
  });
}

void AnchoredOverlayEntry::controllerListener() {
  if (!m_controller) return;
  const AnchoredOverlayController& c = *m_controller;
  const ResolvedAnchoredSide side = resolveAnchoredSide(c.anchorSide(), layoutDirection());
  const bool animate = c.animate();

  // The body stays inside the safe area with room for the arrow's shift.
  QRectF area = c.lastSafeArea();
  if (area.isEmpty() && m_window) area = QRectF(QPointF(0, 0), m_window->size());
  const bool vertical = side == ResolvedAnchoredSide::top || side == ResolvedAnchoredSide::bottom;
  // In an 800 by 600 area a body above or below the box may take 800 by 593, and one beside it 789
  // by 600.
  m_container->setMaximumBodySize(
      QSizeF(area.width() - (vertical ? 0 : AnchoredOverlayController::kAnchorSize.width()),
             area.height() - (vertical ? AnchoredOverlayController::kAnchorSize.height() : 0)));
  m_container->setSettings({.anchorEdge = arrowEdgeFor(side),
                            .anchorOffset = c.anchorOffset(),
                            .border = m_settings.border,
                            .durationMs = animate ? kMoveMs : 0,
                            .borderRadius = m_settings.borderRadius,
                            .margin = marginFor(m_settings.margin, side),
                            .width = m_settings.width});

  const QPointF target = c.overlayPosition().value_or(QPointF(0, 0));
  // A first placement is reported without animation, so the still transparent body jumps to its
  // spot instead of gliding there from (0, 0).
  if (animate)
    m_position->animateTo(target);
  else
    m_position->jumpTo(target);
  applyPosition(m_position->value());
  if (animate)
    m_opacity->animateTo(c.isVisible() ? 1.0 : 0.0);
  else
    m_opacity->jumpTo(c.isVisible() ? 1.0 : 0.0);
  // A closing body is no longer visible, so the filter comes off as soon as the fade starts and
  // clicks reach the page again.
  setDismissFilter(c.isVisible() && m_settings.dismissOnTapOutside);
}

void AnchoredOverlayEntry::applyPosition(const QPointF& windowPoint) {
  QPointF local = windowPoint;
  // With the parent at (50, 80) in the window, window point (120, 200) becomes (70, 120). The
  // paint room is then subtracted, so the body and not the widget's corner lands on the point.
  if (parentWidget() && m_window && parentWidget() != m_window &&
      m_window->isAncestorOf(parentWidget()))
    local = parentWidget()->mapFrom(m_window, windowPoint);
  const int room = AnchoredContainer::kPaintRoom;
  move(QPoint(int(std::lround(local.x())) - room, int(std::lround(local.y())) - room));
}

void AnchoredOverlayEntry::setDismissFilter(bool on) {
  if (on == m_dismissFilter) return;
  m_dismissFilter = on;
  // A press swallowed under the old state must not affect the next gesture.
  m_swallowing = false;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool AnchoredOverlayEntry::filterPointer(QObject* watched, QEvent* event) {
  // Qt also sends mouse events to the window's QWindow object first; those pass, and the decision
  // is made at the widget delivery.
  if (!watched->isWidgetType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The arrow lies just outside the body box; a press on it counts as inside.
      const QRectF body = bodyRect().adjusted(-7, -7, 7, 7);
      const QPointF at = m_window ? QPointF(m_window->mapFromGlobal(mouse->globalPosition()))
                                  : mouse->globalPosition();
      if (body.contains(at)) return false;
      // Remembered so that the moves and the release of the same gesture are swallowed too.
      m_swallowing = true;
      return true;
    }
    case QEvent::MouseMove:
      return m_swallowing;
    case QEvent::MouseButtonRelease:
      if (!m_swallowing) return false;
      m_swallowing = false;
      // Closing takes this filter off through the changed signal. Done at the press, it would let
      // the matching release through to the widget below.
      if (m_controller) m_controller->animateClose();
      return true;
    default:
      return false;
  }
}

bool AnchoredOverlayEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window) {
    // Queued: a frame waiter installed on the window while it dispatches this event
    // would be handed the same event again, and so on.
    if (event->type() == QEvent::Resize)
      QMetaObject::invokeMethod(this, &AnchoredOverlayEntry::onRepositionRequest,
                                Qt::QueuedConnection);
    return false;
  }
  if (watched == m_navigator) {
    // The navigator sizes itself to its content and is in no layout of the entry, so the entry has
    // to follow it here.
    if (event->type() == QEvent::Resize) resize(m_navigator->size());
    return false;
  }
  return m_dismissFilter && filterPointer(watched, event);
}

void AnchoredOverlayEntry::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  resize(m_navigator->sizeHint());
  // Must precede the request, which is ignored while the entry is inactive.
  m_active = true;
  onRepositionRequest();
}

// Escape closes it as a tap outside would, where a tap outside may.
void AnchoredOverlayEntry::keyPressEvent(QKeyEvent* event) {
  // Qt hands key presses that the focused control ignores to its parents, so Escape arrives here
  // from inside the body. During a close m_dismissFilter is already false and the key is passed
  // on.
  if (event->key() == Qt::Key_Escape && m_dismissFilter && m_controller) {
    m_controller->animateClose();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AnchoredOverlayEntry::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_active = false;
  // Makes a placement already posted for this frame out of date.
  ++m_requests;
}

}  // namespace meridale
