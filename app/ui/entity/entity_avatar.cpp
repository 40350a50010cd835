#include "app/ui/entity/entity_avatar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cmath>

#include "app/ui/images/image_cache.h"
#include "app/ui/images/universal_image.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/material_icon.h"
#include "packages/tamsel_ui/color_tamsel.h"

namespace meridale {

namespace {
constexpr double kBorderWidth = 0.5;

std::optional<QString> toQString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

// The border line just inside the circle, so none of it is cut off at the edge.
void strokeBorder(QPainter& painter, const QRectF& circle) {
  const double inset = kBorderWidth / 2;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, kBorderWidth));
  painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}
}  // namespace

quint32 EntityAvatar::iconSeed(const std::optional<std::string>& displayName) {
  quint32 hash = 2166136261u;
  for (unsigned char byte : displayName.value_or(std::string())) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return hash;
}

EntityAvatar::EntityAvatar(Entity entity, double radius, QWidget* parent)
    : QWidget(parent), m_entity(std::move(entity)), m_radius(radius) {
  const auto* flavour =
      EntityFlavours::colorForKey(toQString(m_entity.colorKey()).value_or(QString()));
  m_color = flavour ? flavour->primary() : QColor(Qt::white);
  m_iconColor = getContrastingColor(m_color).value_or(Qt::white);
  // The seed comes from the shown name; the place glyph from the stored one.
  QRandomGenerator random(iconSeed(m_entity.displayName()));
  m_glyph = getIcon(toQString(m_entity.iconKey()), toQString(m_entity.name()), random);
  m_glyphIsDrawing = m_glyph && MaterialIcon::hasDrawing(*m_glyph);
  m_pictureAddress = toQString(m_entity.displayPhotoUrl());
}

QSize EntityAvatar::sizeHint() const {
  const int side = int(std::ceil(2 * m_radius));
  return {side, side};
}

void EntityAvatar::showEvent(QShowEvent*) {
  if (m_loadStarted || !m_pictureAddress) return;
  m_loadStarted = true;
  // Decoded at twice the drawn size, for sharp pictures on high-density screens.
  const int decodeWidth = 4 * int(std::floor(m_radius));
  const auto show = [this](const ImageResult& result) {
    // A failed picture leaves the light circle: avatars show no error view.
    if (!result.ok()) return;
    m_picture = result.image;
    update();
  };
  if (isFetchedImage(*m_pictureAddress))
    ImageCache::of(this)->fetch(*m_pictureAddress, decodeWidth, this, show);
  else
    show(loadAsset(*m_pictureAddress, decodeWidth));
}

void EntityAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(QRectF(rect()).center() - QPointF(m_radius, m_radius),
                      QSizeF(2 * m_radius, 2 * m_radius));
  if (m_pictureAddress)
    paintPicture(painter, circle);
  else
    paintIcon(painter, circle);
}

void EntityAvatar::paintIcon(QPainter& painter, const QRectF& circle) const {
  // A sky repainted under the avatar at every step of a scrub paints it again: the disc, its
  // border and a drawn glyph are kept as one picture, blitted where it lines up with the
  // pixels. A font glyph is text, drawn over it as any text is; it stays clear of the border.
  const QTransform transform = painter.combinedTransform();
  const bool aligned = transform.type() <= QTransform::TxTranslate &&
                       transform.dx() == std::round(transform.dx()) &&
                       transform.dy() == std::round(transform.dy());
  if (!aligned) {
    paintFace(painter, circle);
  } else {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_face.size() != pixels || m_face.devicePixelRatio() != ratio) {
      m_face = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      m_face.setDevicePixelRatio(ratio);
      m_face.fill(Qt::transparent);
      QPainter face(&m_face);
      face.setRenderHint(QPainter::Antialiasing);
      paintFace(face, circle);
    }
    painter.drawImage(QPointF(), m_face);
  }
  if (m_glyph && !m_glyphIsDrawing)
    MaterialIcon::paint(painter, *m_glyph, glyphBox(circle), m_iconColor, &m_keptGlyph);
}

QRectF EntityAvatar::glyphBox(const QRectF& circle) const {
  return {circle.center() - QPointF(m_radius / 2, m_radius / 2), QSizeF(m_radius, m_radius)};
}

void EntityAvatar::paintFace(QPainter& painter, const QRectF& circle) const {
  const QColor color = withOpacity(m_color, kColorOpacity);
  QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
  gradient.setColorAt(0, ColorTamsel::shade(color, 200));
  gradient.setColorAt(1, color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(circle);
  strokeBorder(painter, circle);
  if (m_glyph && m_glyphIsDrawing)
    MaterialIcon::paint(painter, *m_glyph, glyphBox(circle), m_iconColor);
  strokeBorder(painter, circle);
}

void EntityAvatar::paintPicture(QPainter& painter, const QRectF& circle) const {
  QPainterPath clip;
  clip.addEllipse(circle);
  painter.fillPath(clip, withOpacity(Qt::white, 0.25));
  paintCover(painter, m_picture, circle, &clip);
  strokeBorder(painter, circle);
}

}  // namespace meridale
