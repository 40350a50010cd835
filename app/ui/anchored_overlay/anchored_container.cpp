/*
 * Sizes and clips the child of a pop-over and draws the body, arrow and shadow behind it. New
 * settings set two animated values, and each change of these asks for new geometry, lays out the
 * child and repaints. The size goes out through sizeHint() and comes back as the widget's actual
 * rect, from which bodyBox() takes off the same margin and paint room.
 */
#include "app/ui/anchored_overlay/anchored_container.h"

#include <QPainter>
#include <QRegion>
#include <cmath>

#include "app/ui/kit/shapes.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

namespace {

double lerp(const double& a, const double& b, double t) { return a + (b - a) * t; }

}  // namespace

AnchoredContainer::AnchoredContainer(QWidget* child, QWidget* parent)
    : QWidget(parent), m_clip(new QWidget(this)), m_child(child) {
  setAttribute(Qt::WA_TranslucentBackground);
  m_child->setParent(m_clip);
  AnimationClock* clock = AnimationClock::of(parent ? parent : this);
  const auto refresh = [this](const double&) {
    updateGeometry();
    layoutChild();
    update();
  };
  m_offset = std::make_unique<AnimatedValue<double>>(clock, 0.0, lerp, 0, Curves::easeOutQuint());
  m_width = std::make_unique<AnimatedValue<double>>(clock, 0.0, lerp, 0, Curves::easeOutQuint());
  m_offset->onChanged(refresh);
  m_width->onChanged(refresh);
}

// Defined here because the header only declares AnimatedValue, and unique_ptr needs the full type
// to delete it.
AnchoredContainer::~AnchoredContainer() = default;

void AnchoredContainer::setSettings(const Settings& next) {
  const Settings previous = std::exchange(m_settings, next);
  const auto move = [&](AnimatedValue<double>& value, std::optional<double> from,
                        std::optional<double> to) {
    // An absent target leaves the value as it is; sizeHint() and painter() check the setting
    // before they read it.
    if (!to) return;
    value.setDurationMs(next.durationMs);
    // A value that was absent has nothing to glide from.
    if (!from || next.durationMs <= 0)
      value.jumpTo(*to);
    else
      value.animateTo(*to);
  };
  move(*m_offset, previous.anchorOffset, next.anchorOffset);
  move(*m_width, previous.width, next.width);
  // Needed even when neither value moves, since margin, radius, edge and border take effect at
  // once.
  updateGeometry();
  layoutChild();
  update();
}

void AnchoredContainer::setMaximumBodySize(const QSizeF& size) {
  if (size == m_maxBody) return;
  m_maxBody = size;
  updateGeometry();
  layoutChild();
}

QSizeF AnchoredContainer::bodySizeFor(double width) const {
  const QMarginsF& m = m_settings.margin;
  const double maxWidth = std::max(0.0, m_maxBody.width() - m.left() - m.right());
  const double maxHeight = std::max(0.0, m_maxBody.height() - m.top() - m.bottom());
  const QSize hint = m_child->sizeHint();
  // A negative width asks for the child's own. With a maximum of 300 and margins of 10 on both
  // sides, a width of 400 ends as 280, and the height is then worked out for 280.
  const double w = std::min(width >= 0 ? width : double(hint.width()), maxWidth);
  const double h =
      m_child->hasHeightForWidth() ? m_child->heightForWidth(int(std::ceil(w))) : hint.height();
  return QSizeF(w, std::min(h, maxHeight));
}

QSize AnchoredContainer::sizeHint() const {
  const QSizeF body = bodySizeFor(m_settings.width ? m_width->value() : -1.0);
  const QMarginsF& m = m_settings.margin;
  return QSize(int(std::ceil(body.width() + m.left() + m.right())) + 2 * kPaintRoom,
               int(std::ceil(body.height() + m.top() + m.bottom())) + 2 * kPaintRoom);
}

QRectF AnchoredContainer::bodyBox() const {
  const QMarginsF& m = m_settings.margin;
  return QRectF(rect()).adjusted(kPaintRoom + m.left(), kPaintRoom + m.top(),
                                 -kPaintRoom - m.right(), -kPaintRoom - m.bottom());
}

AnchorPainter AnchoredContainer::painter() const {
  AnchorPainter p;
  p.anchorEdge = m_settings.anchorEdge;
  p.border = m_settings.border;
  p.color = ThemeProvider::colorSchemeOf(this).surface;
  if (m_settings.anchorOffset) p.anchorOffset = m_offset->value();
  p.shadows = m_shadows;
  p.borderRadius = m_settings.borderRadius;
  return p;
}

void AnchoredContainer::layoutChild() {
  const QRect box = bodyBox().toAlignedRect();
  if (box.isEmpty()) {
    m_clip->hide();
    return;
  }
  m_clip->show();
  m_clip->setGeometry(box);
  m_child->setGeometry(QRect(QPoint(0, 0), box.size()));
  const double r = m_settings.borderRadius;
  const QPainterPath outline =
      Shapes::roundedRect(QRectF(QPointF(0, 0), box.size()), CornerRadii{r, r, r, r});
  // The mask depends on the clip's size, so it is rebuilt on each layout. It sits on m_clip
  // because a mask on the container would cut off the arrow and the shadow.
  m_clip->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void AnchoredContainer::resizeEvent(QResizeEvent*) { layoutChild(); }

void AnchoredContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box = bodyBox();
  // Puts the painter's origin on the body's corner; the arrow and shadow reach from there into the
  // paint room.
  p.translate(box.topLeft());
  painter().paint(p, box.size());
}

}  // namespace meridale
