/*
 * Draws a page through a graphics effect that scales and fades it while either of two animations
 * runs. A status change updates the switcher's effective status and takes or drops the snapshot; a
 * value change just asks for a repaint. When painting, the effect asks for the look, which
 * multiplies the looks of the outer and inner movements worked out from the current animation
 * values. The look itself is not stored: what lasts between frames is the effective statuses and
 * the snapshot with its failure flag.
 */
#include "app/ui/transitions/zoom_page_transition.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <cmath>

namespace meridale {

using Status = AnimationController::Status;

namespace {

bool isRunning(Status status) { return status == Status::forward || status == Status::reverse; }

// The status of 1 - value: running the other way, ends swapped.
Status reversedStatus(Status status) {
  switch (status) {
    case Status::dismissed:
      return Status::completed;
    case Status::completed:
      return Status::dismissed;
    case Status::forward:
      return Status::reverse;
    case Status::reverse:
      return Status::forward;
  }
  return status;
}

// A subtree that shows native windows cannot be captured: it is painted live.
bool hostsNativeWindows(const QWidget* widget) {
  for (const QWidget* child : widget->findChildren<QWidget*>())
    if (child->testAttribute(Qt::WA_NativeWindow)) return true;
  return false;
}

}  // namespace

// Draws the page scaled about its centre at the transition's opacity, from the snapshot or
// from the live page, with the title strip on top unscaled.
class ZoomPageTransition::Effect : public QGraphicsEffect {
 public:
  explicit Effect(ZoomPageTransition* transition) : m_transition(transition) {}

 protected:
  void draw(QPainter* painter) override {
    if (!m_transition->isMoving()) {
      drawSource(painter);
      return;
    }
    const bool snapshot = m_transition->drawsSnapshot();
    QPoint offset;
    // The live pixmap may start away from the widget's origin, so its offset is added when
    // drawing; a snapshot leaves the offset at zero.
    const QPixmap pixmap =
        snapshot ? m_transition->m_snapshot : sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    if (pixmap.isNull()) return;
    // Pixmap sizes are in device pixels and the painter works in logical ones: 800 pixels at a
    // ratio of 2 make a width of 400.
    const double ratio = pixmap.devicePixelRatio();
    const double w = pixmap.width() / ratio, h = pixmap.height() / ratio;
    const double strip = std::min<double>(m_transition->m_stripHeight, h);
    const zoom::Look look = m_transition->look();

    if (look.scale > 0 && look.opacity > 0) {
      painter->save();
      // Live painting goes through an 8-bit opacity layer; the snapshot takes the value.
      painter->setOpacity(snapshot ? look.opacity : std::lround(look.opacity * 255) / 255.0);
      const double s = look.scale;
      // Centred: a width of 400 at scale 0.9 becomes 360, with 20 left free on each side. The body
      // then starts below the scaled strip, as the strip is drawn apart.
      const QRectF page((w - w * s) / 2, (h - h * s) / 2, w * s, h * s);
      const QRectF body = page.adjusted(0, strip * s, 0, 0);
      painter->drawPixmap(
          body.translated(offset), pixmap,
          QRectF(0, strip * ratio, pixmap.width(), pixmap.height() - strip * ratio));
      painter->restore();
    }
    // Drawn after restore(), so the page's opacity does not apply to the strip.
    if (m_transition->drawsStrip()) {
      painter->drawPixmap(QRectF(QPointF(offset), QSizeF(w, strip)), pixmap,
                          QRectF(0, 0, pixmap.width(), strip * ratio));
    }
  }

 private:
  ZoomPageTransition* m_transition;
};

ZoomPageTransition::ZoomPageTransition(AnimationController* animation,
                                       AnimationController* secondaryAnimation,
                                       bool allowSnapshotting, QWidget* child, int stripHeight)
    : QObject(child),
      m_allowSnapshotting(allowSnapshotting),
      m_child(child),
      m_stripHeight(stripHeight) {
  m_outer.animation = animation;
  m_inner.animation = secondaryAnimation;
  m_inner.drivenReversed = true;
  m_outer.effective = animation ? animation->status() : Status::completed;
  // Seeded with the reversed status: a secondary animation resting at 0 counts as completed here,
  // which gives scale 1 and opacity 1.
  m_inner.effective =
      secondaryAnimation ? reversedStatus(secondaryAnimation->status()) : Status::completed;
  m_effect = new Effect(this);
  child->setGraphicsEffect(m_effect);
  child->installEventFilter(this);
  watch(m_outer);
  watch(m_inner);
  // Catches an animation that is already running, whose start was not signalled here. It comes
  // after the effect is made because the capture uses it.
  onStatusChanged();
}

ZoomPageTransition::~ZoomPageTransition() {
  // Taking the effect off deletes it, and it must not outlive this object, to which it holds a raw
  // pointer. The comparison spares another effect set in its place since.
  if (m_child && m_child->graphicsEffect() == m_effect) m_child->setGraphicsEffect(nullptr);
}

void ZoomPageTransition::watch(Switcher& switcher) {
  if (!switcher.animation) return;
  Switcher* s = &switcher;
  connect(switcher.animation, &AnimationController::statusChanged, this, [this, s] {
    Status now = s->animation->status();
    if (s->drivenReversed) now = reversedStatus(now);
    s->effective = effectiveStatus(s->effective, now);
    onStatusChanged();
  });
  connect(switcher.animation, &AnimationController::valueChanged, this, [this] { refresh(); });
}

Status ZoomPageTransition::effectiveStatus(Status last, Status now) {
  // A run that turns round keeps the movement it started with until it settles.
  switch (now) {
    case Status::dismissed:
    case Status::completed:
      return now;
    case Status::forward:
      return last == Status::reverse ? Status::reverse : Status::forward;
    case Status::reverse:
      // An opening page turned back at 0.6 stays on the enter movement and runs it down from 0.6,
      // where a switch to the exit movement would make it jump.
      return last == Status::forward ? Status::forward : Status::reverse;
  }
  return now;
}

ZoomPageTransition::Movement ZoomPageTransition::movementOf(const Switcher& switcher,
                                                            zoom::Kind forwardKind,
                                                            bool forwardReverse,
                                                            zoom::Kind reverseKind,
                                                            bool reverseReverse) const {
  double value = switcher.animation ? switcher.animation->value() : 1.0;
  Status status = switcher.animation ? switcher.animation->status() : Status::completed;
  if (switcher.drivenReversed) {
    value = switcher.animation ? 1.0 - value : 1.0;
    status = switcher.animation ? reversedStatus(status) : Status::completed;
  }
  // A completed switcher takes the reverse kind at value 1 - 1 = 0, an exit at its start, so it
  // leaves the page unchanged. For the inner one, a secondary value rising through 0.3 is first
  // turned into 0.7, then back into 0.3 of the exit.
  const bool forward =
      switcher.effective == Status::dismissed || switcher.effective == Status::forward;
  Movement movement;
  movement.kind = forward ? forwardKind : reverseKind;
  movement.reverse = forward ? forwardReverse : reverseReverse;
  movement.value = forward ? value : 1.0 - value;
  movement.running = isRunning(status);
  return movement;
}

ZoomPageTransition::Movement ZoomPageTransition::outer() const {
  return movementOf(m_outer, zoom::Kind::enter, false, zoom::Kind::exit, true);
}

ZoomPageTransition::Movement ZoomPageTransition::inner() const {
  return movementOf(m_inner, zoom::Kind::enter, true, zoom::Kind::exit, false);
}

bool ZoomPageTransition::isMoving() const { return outer().running || inner().running; }

bool ZoomPageTransition::drawsSnapshot() const {
  if (!m_allowSnapshotting || m_snapshot.isNull()) return false;
  // Snapshots are allowed while a movement runs and still shows an effect.
  for (const Movement& m : {outer(), inner()})
    if (m.running && zoom::snapshotUseful(zoom::lookOf(m.kind, m.reverse, m.value, true)))
      return true;
  return false;
}

bool ZoomPageTransition::drawsStrip() const {
  // The strip belongs to the page that ends on top: a page going away leaves it to the
  // one beneath.
  for (const Movement& m : {outer(), inner()})
    if (m.running && m.kind == zoom::Kind::exit) return false;
  return true;
}

zoom::Look ZoomPageTransition::look() const {
  // Settled once for both looks, since a revealed page is opaque from a snapshot but fades in when
  // live.
  const bool snapshot = drawsSnapshot();
  const Movement a = outer(), b = inner();
  const zoom::Look la = zoom::lookOf(a.kind, a.reverse, a.value, snapshot);
  const zoom::Look lb = zoom::lookOf(b.kind, b.reverse, b.value, snapshot);
  return {la.scale * lb.scale, la.opacity * lb.opacity};
}

void ZoomPageTransition::onStatusChanged() {
  if (isMoving()) {
    // A failed capture is not tried again until the page has come to rest.
    if (m_snapshot.isNull() && !m_snapshotFailed) takeSnapshot();
  } else {
    // Dropped at rest, so the next movement captures the page as it is then.
    m_snapshot = QPixmap();
    m_snapshotFailed = false;
  }
  refresh();
}

void ZoomPageTransition::takeSnapshot() {
  if (!m_child || !m_allowSnapshotting) return;
  if (hostsNativeWindows(m_child)) {
    m_snapshotFailed = true;
    return;
  }
  // Captured without this effect, so the snapshot is the page as it stands.
  m_effect->setEnabled(false);
  m_snapshot = m_child->grab();
  m_effect->setEnabled(true);
  m_snapshotFailed = m_snapshot.isNull();
}

void ZoomPageTransition::refresh() {
  if (m_child) m_child->update();
}

bool ZoomPageTransition::eventFilter(QObject* watched, QEvent* event) {
  // A new size while moving takes a new snapshot.
  if (watched == m_child && event->type() == QEvent::Resize && isMoving() && !m_snapshot.isNull()) {
    // Cleared first, so a failed capture leads to live painting and not to an image of the old
    // size.
    m_snapshot = QPixmap();
    takeSnapshot();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace meridale
