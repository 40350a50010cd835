/*
 * Draws a round picture that reacts to the mouse and opens an address. The first show starts
 * load(), which fills m_picture at once from an asset or later from the image cache; until then
 * paintEvent() draws just the ring. The mouse handlers only change the hovered and pressed flags
 * and ask for a repaint, and pictureScale() turns those flags into the size painted.
 */
#include "app/pages/settings/about/contact_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/images/image_cache.h"
#include "app/ui/images/universal_image.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
// Pictures are decoded for a 2x screen.
constexpr int kContactDecodeWidth = ContactCard::kSize * 2;
}  // namespace

ContactCard::ContactCard(ContactImage image, QUrl url, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_url(std::move(url)) {
  setFixedSize(kSize, kSize);
  // A card without an address is a plain picture.
  if (!m_url.isEmpty()) setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

double ContactCard::pictureScale() const {
  const double x = m_pressed ? 1.0 : m_hovered ? 0.5 : 0.0;
  return 1.0 + x / 8.0;
}

void ContactCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void ContactCard::load() {
  // Runs on every show, but m_loading stays set after the first call, so a card asks for its
  // picture once.
  if (m_loading || !m_picture.isNull()) return;
  m_loading = true;
  if (!m_image.assetPath.isEmpty()) {
    m_picture = loadAsset(m_image.assetPath, kContactDecodeWidth).image;
    update();
    return;
  }
  if (m_image.networkUrl.isEmpty()) return;
  ImageCache::of(this)->fetch(m_image.networkUrl, kContactDecodeWidth, this,
                              [this](const ImageResult& result) {
                                // A picture that does not load leaves the ring on its own.
                                if (!result.ok()) return;
                                m_picture = result.image;
                                update();
                              });
}

void ContactCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(0, 0, kSize, kSize);
  QPainterPath clip;
  clip.addEllipse(circle);
  if (!m_picture.isNull()) {
    const double scale = pictureScale();
    // The 32 px picture becomes 34 px hovered and 36 px pressed. It grows about the centre, and
    // the clip cuts off what passes the circle.
    QRectF target(0, 0, kSize * scale, kSize * scale);
    target.moveCenter(circle.center());
    paintCover(painter, m_picture, target, &clip);
  }
  painter.setClipping(false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ThemeProvider::colorSchemeOf(this).primary, kRingWidth));
  // A pen is centred on its line, so moving the ellipse in by 1 px keeps the 2 px ring inside the
  // widget.
  const double inset = kRingWidth / 2;
  painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}

void ContactCard::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  m_hovered = true;
  update();
}

void ContactCard::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_hovered = false;
  update();
}

void ContactCard::mousePressEvent(QMouseEvent* event) {
  // Accepted for every button, so that the event does not travel on to the row's tap handler.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  m_pressed = true;
  update();
}

void ContactCard::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !m_pressed) return;
  // Cleared before the position is checked, so a cancelled tap also shrinks the picture back.
  m_pressed = false;
  update();
  // A release away from the card cancels the tap.
  if (!rect().contains(event->position().toPoint()) || m_url.isEmpty()) return;
  UrlOpener::of(this)->open(m_url);
}

}  // namespace meridale
