/*
 * Shows the hand picture in a separate widget that tracks its hint. place() and clear() record the
 * wanted state, and an event filter on the hint reports its moves and visibility changes; both
 * lead to follow(), which derives geometry and visibility. Painting then draws a cached pixmap at
 * the fractional offset and scale.
 */
#include "app/ui/hints/hint_hand.h"

#include <QEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

namespace meridale {

namespace {

const QString kPicture = QStringLiteral(":/meridale/ui/vectors/drag_hand.svg");

QSvgRenderer& picture() {
  static QSvgRenderer renderer(kPicture);
  return renderer;
}

// The picture at a size in device pixels, rendered once: the drag hand moves every frame.
QPixmap pictureAt(QSize devicePixels, qreal ratio) {
  // The ratio is part of the key because the cached pixmap carries it, so equal pixel sizes at
  // different ratios are separate entries.
  const QString key = QStringLiteral("meridale.hint-hand:%1x%2@%3")
                          .arg(devicePixels.width())
                          .arg(devicePixels.height())
                          .arg(ratio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, which would show through around the hand.
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    picture().render(&p, QRectF(QPointF(0, 0), QSizeF(devicePixels)));
  }
  // Set only after rendering, so that the painter above works in plain device pixels.
  image.setDevicePixelRatio(ratio);
  pixmap = QPixmap::fromImage(std::move(image));
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace

HintHand::HintHand(QWidget* hint)
    : QWidget(hint->parentWidget() ? hint->parentWidget() : hint), m_hint(hint) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  hint->installEventFilter(this);
  QWidget::hide();
}

HintHand::~HintHand() {
  if (m_hint) m_hint->removeEventFilter(this);
}

double HintHand::heightFor(double width) {
  const QSizeF size = picture().defaultSize();
  // Keeps the picture's proportions; without a usable default width the box falls back to a
  // square.
  return size.width() > 0 ? width * size.height() / size.width() : width;
}

void HintHand::place(const QRectF& rect, double opacity, double scale) {
  // Requires m_placed as well, so placing the same rectangle after clear() still shows the hand.
  if (m_placed && rect == m_rect && opacity == m_opacity && scale == m_scale) return;
  m_rect = rect;
  m_opacity = opacity;
  m_scale = scale;
  m_placed = true;
  follow();
  update();
}

void HintHand::clear() {
  if (!m_placed) return;
  m_placed = false;
  follow();
}

bool HintHand::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_hint) {
    switch (event->type()) {
      case QEvent::ParentChange:
        // Changing a widget's parent hides it, so follow() has to run afterwards to show it again.
        setParent(m_hint->parentWidget() ? m_hint->parentWidget() : m_hint.data());
        follow();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        follow();
        break;
      default:
        break;
    }
  }
  // The filter only observes; the hint still handles its events.
  return false;
}

void HintHand::follow() {
  if (!m_hint) return;
  const bool shown = m_placed && m_hint->isVisible() && !m_rect.isEmpty();
  if (!shown) {
    QWidget::hide();
    return;
  }
  // Whole pixels for the widget, the fraction is painted.
  const QPointF origin = parentWidget() == m_hint ? QPointF() : QPointF(m_hint->pos());
  const QRectF box = m_rect.translated(origin);
  // Rounds outwards so the box is covered: left 10.4 and width 48 run from floor 10 to ceil 59.
  // The scale is not included, so a scale above 1 would be clipped at the widget's edge.
  const QRect geometry(QPoint(int(std::floor(box.left())), int(std::floor(box.top()))),
                       QPoint(int(std::ceil(box.right())), int(std::ceil(box.bottom()))));
  setGeometry(geometry);
  // Above the hint and whatever came after it; raising only when needed spares a repaint.
  if (parentWidget()->children().constLast() != this) raise();
  QWidget::show();
}

void HintHand::paintEvent(QPaintEvent*) {
  if (!m_placed || m_opacity <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(std::min(1.0, m_opacity));
  // Restores the fraction lost to whole-pixel geometry: a box at 10.4 in a widget at 10 is painted
  // from 0.4.
  const QPointF topLeft = m_rect.topLeft() - QPointF(geometry().topLeft()) +
                          (parentWidget() == m_hint ? QPointF() : QPointF(m_hint->pos()));
  painter.translate(topLeft);
  painter.scale(m_scale, m_scale);
  const qreal ratio = devicePixelRatioF();
  // Uses the unscaled size, so a pulsing hand reuses one cached pixmap. A width of 48 at ratio 1.5
  // needs 72 pixels.
  const QSize devicePixels(int(std::ceil(m_rect.width() * ratio)),
                           int(std::ceil(m_rect.height() * ratio)));
  painter.drawPixmap(QRectF(QPointF(0, 0), m_rect.size()), pictureAt(devicePixels, ratio),
                     QRectF(QPointF(0, 0), QSizeF(devicePixels)));
}

}  // namespace meridale
