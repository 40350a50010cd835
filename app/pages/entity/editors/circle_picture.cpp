/*
 * Draws a filled disc with a glyph and a picture that is loaded only once the widget is shown.
 * setOptions and showEvent both compare the wanted address with m_loadedUrl and call load() when
 * they differ. load() records the address before it asks for the image, so a late answer for an
 * earlier address can be told apart and dropped. Painting uses whatever m_picture holds at that
 * moment and does not wait for a load.
 */
#include "app/pages/entity/editors/circle_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "app/ui/images/image_cache.h"
#include "app/ui/images/universal_image.h"
#include "app/ui/theme/material_icon.h"

namespace meridale {

CirclePicture::CirclePicture(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

void CirclePicture::setOptions(Options options) {
  m_options = std::move(options);
  setFixedSize(sizeHint());
  if (m_options.pictureUrl != m_loadedUrl) {
    m_picture = QImage();
    // A hidden widget stays unloaded here; the cleared address differs from any new one, so the
    // next showEvent loads it.
    m_loadedUrl.reset();
    if (isVisible()) load();
  }
  update();
}

QSize CirclePicture::sizeHint() const {
  // Rounded up so that a fractional radius is not cut off: 12.3 gives 24.6 and a side of 25, in
  // which circle() centres the disc.
  const int side = int(std::ceil(2 * m_options.radius));
  return {side, side};
}

QRectF CirclePicture::circle() const {
  const double r = m_options.radius;
  return {QRectF(rect()).center() - QPointF(r, r), QSizeF(2 * r, 2 * r)};
}

void CirclePicture::showEvent(QShowEvent*) {
  if (m_options.pictureUrl != m_loadedUrl) load();
}

void CirclePicture::load() {
  m_loadedUrl = m_options.pictureUrl;
  if (!m_options.pictureUrl) return;
  const QString url = *m_options.pictureUrl;
  // Decoded at twice the drawn size, for sharp pictures on high-density screens.
  const int decodeWidth = 4 * int(std::ceil(m_options.radius));
  QPointer<CirclePicture> self(this);
  const auto show = [self, url](const ImageResult& result) {
    // An asset gets here at once, but a fetched image may arrive after the widget has died or
    // moved to another address.
    if (!self || self->m_loadedUrl != url || !result.ok()) return;
    self->m_picture = result.image;
    self->update();
  };
  if (isFetchedImage(url))
    ImageCache::of(this)->fetch(url, decodeWidth, this, show);
  else
    show(loadAsset(url, decodeWidth));
}

void CirclePicture::paintGlyph(QPainter& painter) const {
  if (m_options.glyph.isEmpty()) return;
  const double size = m_options.glyphSize;
  const QRectF box(circle().center() - QPointF(size / 2, size / 2), QSizeF(size, size));
  MaterialIcon::paint(painter, m_options.glyph, box, m_options.glyphColor);
}

void CirclePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = circle();
  QPainterPath clip;
  clip.addEllipse(area);
  painter.fillPath(clip, m_options.fill);
  if (!m_options.glyphOverPicture) paintGlyph(painter);
  if (!m_picture.isNull()) paintCover(painter, m_picture, area, &clip);
  if (m_options.glyphOverPicture) paintGlyph(painter);
}

}  // namespace meridale
