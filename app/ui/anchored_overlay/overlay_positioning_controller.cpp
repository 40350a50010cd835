/*
 * Computes where a pop-over body goes and runs its opening and closing. A placement pass puts the
 * body beside the spawn box, clamps it to the safe area, flips it if it covers the box, and works
 * out the arrow offset; each step reads the position, size and side left by the one before, so
 * their order matters. Listeners learn of results through changed, while viewStateChanged governs
 * whether the entry exists. Steps that run later, after a frame or after the close duration, check
 * that the controller still exists and is not disposed before touching it.
 */
#include "app/ui/anchored_overlay/overlay_positioning_controller.h"

#include <algorithm>

#include "app/ui/kit/frame_callbacks.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

// Start and end follow the reading direction: start is left in left-to-right layouts and right in
// right-to-left ones.
ResolvedAnchoredSide resolveAnchoredSide(AnchoredSide side, Qt::LayoutDirection direction) {
  const bool ltr = direction != Qt::RightToLeft;
  switch (side) {
    case AnchoredSide::top:
      return ResolvedAnchoredSide::top;
    case AnchoredSide::bottom:
      return ResolvedAnchoredSide::bottom;
    case AnchoredSide::start:
      return ltr ? ResolvedAnchoredSide::left : ResolvedAnchoredSide::right;
    case AnchoredSide::end:
      return ltr ? ResolvedAnchoredSide::right : ResolvedAnchoredSide::left;
  }
  return ResolvedAnchoredSide::bottom;
}

// Swaps start and end without resolving them, so the result is opposite in either text direction.
AnchoredSide oppositeSide(AnchoredSide side) {
  switch (side) {
    case AnchoredSide::top:
      return AnchoredSide::bottom;
    case AnchoredSide::bottom:
      return AnchoredSide::top;
    case AnchoredSide::start:
      return AnchoredSide::end;
    case AnchoredSide::end:
      return AnchoredSide::start;
  }
  return side;
}

// Without a given key the controller makes its own, with no widget in it. Until a widget is set
// there, and if there is no builder, no spawn box is found.
AbstractOverlayPositioningController::AbstractOverlayPositioningController(
    SpawnBoxBuilder spawnBoxBuilder, WindowSafeAreaBuilder windowSafeAreaBuilder,
    std::optional<double> desiredOverlayWidth, std::shared_ptr<WidgetKey> spawnBoxKey,
    QObject* parent)
    : QObject(parent),
      m_desiredOverlayWidth(desiredOverlayWidth),
      m_spawnBoxKey(spawnBoxKey ? std::move(spawnBoxKey)
                                : std::make_shared<WidgetKey>(
                                      WidgetKey{"Internal AnchoredOverlay SpawnBox Key", nullptr})),
      m_spawnBoxBuilder(std::move(spawnBoxBuilder)),
      m_windowSafeAreaBuilder(std::move(windowSafeAreaBuilder)) {}

bool AbstractOverlayPositioningController::show() {
  setViewState(true);
  return true;
}

void AbstractOverlayPositioningController::recalculatePosition() {
  // The value only alternates so that it differs on each call; the signal is what asks for the
  // placement.
  m_repositionRequest = !m_repositionRequest;
  emit repositionRequestChanged(m_repositionRequest);
}

void AbstractOverlayPositioningController::setViewState(bool shown) {
  // A repeated show() emits nothing, so listeners are not told to create the entry twice.
  if (m_viewState == shown) return;
  m_viewState = shown;
  emit viewStateChanged(shown);
}

std::optional<QRectF> AbstractOverlayPositioningController::getSpawnBoxSafeArea(
    QWidget* context) const {
  // A builder's empty answer is final and does not fall back to the key. With no box, the next
  // placement closes the pop-over, as it does when the keyed widget is hidden or deleted.
  if (m_spawnBoxBuilder) return m_spawnBoxBuilder(context);
  QWidget* box = m_spawnBoxKey->widget;
  if (!box || !box->isVisible()) return std::nullopt;
  return QRectF(box->mapTo(box->window(), QPoint(0, 0)), box->size());
}

QRectF AbstractOverlayPositioningController::getWindowSafeArea(
    QWidget* context, const std::optional<QRectF>& spawnBox) const {
  // Here an empty answer does fall back, to the whole window.
  if (m_windowSafeAreaBuilder)
    if (auto area = m_windowSafeAreaBuilder(spawnBox)) return *area;
  return QRectF(QPointF(0, 0), context->window()->size());
}

void AbstractOverlayPositioningController::dispose() {
  m_isDisposed = true;
  // Drops every connection to this object's signals, so listeners hear nothing more. Steps already
  // scheduled see m_isDisposed and stop.
  disconnect();
}

AnchoredOverlayController::AnchoredOverlayController(QObject* parent)
    : AnchoredOverlayController(Options{}, parent) {}

AnchoredOverlayController::AnchoredOverlayController(Options options, QObject* parent)
    : AbstractOverlayPositioningController(
          std::move(options.spawnBoxBuilder), std::move(options.windowSafeAreaBuilder),
          options.desiredOverlayWidth, std::move(options.spawnBoxKey), parent),
      m_margin(options.margin),
      m_closeDurationMs(options.closeDurationMs),
      m_clock(options.clock ? options.clock : AnimationClock::systemClock()) {}

ResolvedAnchoredSide AnchoredOverlayController::resolvedSide() const {
  return resolveAnchoredSide(m_anchorSide, m_textDirection);
}

bool AnchoredOverlayController::show() {
  if (m_isDisposed) return true;
  // A shown entry keeps its view state at true until the close ends, so the base show() would find
  // nothing to change. The new generation number disables the pending end, and the requested
  // placement makes the body visible again.
  if (m_isClosing) {
    // A quick second click reopens instead of losing the request to the close.
    ++m_closeGeneration;
    m_isClosing = false;
    emit changed();
    recalculatePosition();
    return true;
  }
  return AbstractOverlayPositioningController::show();
}

void AnchoredOverlayController::updateOverlayPosition(QWidget* context,
                                                      std::optional<QSizeF> bodySize) {
  if (m_isDisposed || !context) return;
  PlacementInput input;
  // Read first, because the safe area builder receives the spawn box.
  input.spawnBox = getSpawnBoxSafeArea(context);
  input.windowSafeArea = getWindowSafeArea(context, input.spawnBox);
  input.bodySize = bodySize;
  input.direction = context->layoutDirection();
  place(input, [context](std::function<void()> step) { postFrame(context, std::move(step)); });
}

void AnchoredOverlayController::place(const PlacementInput& input,
                                      const FrameScheduler& afterFrame) {
  if (m_isDisposed) return;
  m_textDirection = input.direction;
  // No position yet means nothing to animate from. The first pass therefore places the body hidden
  // and unshifted, and the step after the frame shifts it and fades it in. Later passes shift at
  // once and animate to the result.
  const bool first = !m_overlayPosition;
  m_isVisible = m_animate = !first;
  if (!input.spawnBox) {
    animateClose();
    return;
  }
  // Each pass starts from the requested side, so an earlier flip does not stick. This comes after
  // the missing-box check because closing slides the body back according to the side it is on now.
  m_anchorSide = m_originalAnchorSide;
  // Without a measured size the last position and size stay, and changed is not emitted.
  if (!input.bodySize || input.bodySize->isEmpty()) return;

  // A desired width replaces the measured one: 240 wins over a measured 200.
  m_overlaySize =
      QSizeF(m_desiredOverlayWidth.value_or(input.bodySize->width()), input.bodySize->height());
  m_safeArea = input.windowSafeArea;
  calculateOverlayPosition(*input.spawnBox);
  clampOverlayInsideSafeArea();
  flipPositionIfNecessaryAndPossible(*input.spawnBox);
  if (!first) shiftOverlayByAnchorAmount();
  // On a first pass this precedes the shift, which is harmless to the offset: the shift moves the
  // body across the edge, while the offset runs along it.
  alignAnchor(*input.spawnBox);
  emit changed();

  QPointer<AnchoredOverlayController> self(this);
  afterFrame([self, first] {
    if (!self || self->m_isDisposed) return;
    if (first) self->shiftOverlayByAnchorAmount();
    self->m_animate = self->m_isVisible = true;
    emit self->changed();
  });
}

// Centres the body along the box's edge, touching it with no gap. A box from x 100 to 140 and a
// body 200 wide give 100 + 20 - 100 = 20 as the left edge.
void AnchoredOverlayController::calculateOverlayPosition(const QRectF& box) {
  const double w = m_overlaySize->width(), h = m_overlaySize->height();
  switch (resolvedSide()) {
    case ResolvedAnchoredSide::top:
      m_overlayPosition = QPointF(box.left() + (box.width() / 2 - w / 2), box.top() - h);
      break;
    case ResolvedAnchoredSide::bottom:
      m_overlayPosition = QPointF(box.left() + (box.width() / 2 - w / 2), box.bottom());
      break;
    case ResolvedAnchoredSide::left:
      m_overlayPosition = QPointF(box.left() - w, box.top() + (box.height() / 2 - h / 2));
      break;
    case ResolvedAnchoredSide::right:
      m_overlayPosition = QPointF(box.right(), box.top() + (box.height() / 2 - h / 2));
      break;
  }
}

void AnchoredOverlayController::clampOverlayInsideSafeArea() {
  const QRectF& area = m_safeArea;
  const auto side = resolvedSide();
  const bool vertical = side == ResolvedAnchoredSide::top || side == ResolvedAnchoredSide::bottom;
  // Room for the arrow's shift stays free, so the shifted body still fits.
  const double width =
      std::max(0.0, std::min(m_desiredOverlayWidth.value_or(m_overlaySize->width()),
                             area.width() - (vertical ? 0.0 : kAnchorSize.width())));
  const double height = std::max(
      0.0,
      std::min(m_overlaySize->height(), area.height() - (vertical ? kAnchorSize.height() : 0.0)));
  m_overlaySize = QSizeF(width, height);
  // In an area from 0 to 800, a body 200 wide at x 700 moves to 600, and one at -30 moves to 0.
  // The outer max makes the left and top edges win.
  m_overlayPosition =
      QPointF(std::max(area.left(), std::min(m_overlayPosition->x(), area.right() - width)),
              std::max(area.top(), std::min(m_overlayPosition->y(), area.bottom() - height)));
}

void AnchoredOverlayController::flipPositionIfNecessaryAndPossible(const QRectF& box) {
  const QRectF body(*m_overlayPosition, *m_overlaySize);
  // The comparisons are strict, so a body that just touches the box does not overlap it. In a
  // window 600 high, a box from y 500 to 540 with a body 200 high below it is clamped from 540 to
  // 400, covers the box and flips to 300. The new side is not checked for overlap again.
  const bool overlaps = body.right() > box.left() && box.right() > body.left() &&
                        body.bottom() > box.top() && box.bottom() > body.top();
  if (!overlaps) return;
  m_anchorSide = oppositeSide(m_anchorSide);
  calculateOverlayPosition(box);
  clampOverlayInsideSafeArea();
  VellLogger::debug<AnchoredOverlayController>(kFlippedMessage);
}

void AnchoredOverlayController::shiftOverlayByAnchorAmount(bool reversed) {
  if (!m_overlayPosition) return;
  // Above or below the box the step is 7, beside it 11. Reversed, it takes the body back towards
  // the box, for the close.
  const double factor = reversed ? -1.0 : 1.0;
  QPointF& p = *m_overlayPosition;
  switch (resolvedSide()) {
    case ResolvedAnchoredSide::top:
      p.ry() -= kAnchorSize.height() * factor;
      break;
    case ResolvedAnchoredSide::bottom:
      p.ry() += kAnchorSize.height() * factor;
      break;
    case ResolvedAnchoredSide::left:
      p.rx() -= kAnchorSize.width() * factor;
      break;
    case ResolvedAnchoredSide::right:
      p.rx() += kAnchorSize.width() * factor;
      break;
  }
  // Clamped again, so a body pushed against an edge does not end beyond it.
  if (m_overlaySize && !m_safeArea.isNull()) clampOverlayInsideSafeArea();
}

void AnchoredOverlayController::alignAnchor(const QRectF& box) {
  if (!m_overlayPosition || !m_overlaySize) {
    m_anchorOffset.reset();
    return;
  }
  const QRectF body(*m_overlayPosition, *m_overlaySize);
  const QPointF centre = box.center();
  const double halfBase = kAnchorSize.width() / 2;
  const auto side = resolvedSide();
  double offset;
  if (side == ResolvedAnchoredSide::top || side == ResolvedAnchoredSide::bottom) {
    // Half the arrow's base is subtracted because the offset marks where the base starts, not its
    // tip. A box centre at 120 and a body at 20 give 120 - 20 - 5.5 = 94.5. The body size includes
    // the margin, so a left margin of 8 makes it 86.5, measured from the surface.
    offset = std::clamp(centre.x() - body.left() - halfBase, 0.0, body.width());
    if (m_margin) offset -= m_margin->left();
  } else {
    offset = std::clamp(centre.y() - body.top() - halfBase, 0.0, body.height());
    if (m_margin) offset -= m_margin->top();
  }
  m_anchorOffset = offset;
}

void AnchoredOverlayController::animateClose(std::function<void()> postClose) {
  // A second call during a close is ignored, and its postClose is dropped with it.
  if (m_isDisposed || m_isClosing) return;
  m_isClosing = true;
  m_isVisible = false;
  m_animate = true;
  shiftOverlayByAnchorAmount(true);
  emit changed();
  const quint64 generation = ++m_closeGeneration;
  QPointer<AnchoredOverlayController> self(this);
  auto end = [self, generation, postClose = std::move(postClose)] {
    // If this close was number 5 and show() has since raised the counter to 6, the end does
    // nothing, and postClose does not run either.
    if (!self || self->m_isDisposed || generation != self->m_closeGeneration) return;
    self->setViewState(false);
    self->m_animate = false;
    self->m_isClosing = false;
    // Runs last, with the closing flag cleared, so a show() called from it opens normally instead
    // of being taken for a cancelled close.
    if (postClose) postClose();
  };
  // With no clock left to time the close, it ends at once.
  if (m_clock)
    m_clock->callAfter(m_closeDurationMs, this, std::move(end));
  else
    end();
}

}  // namespace meridale
