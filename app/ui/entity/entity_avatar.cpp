#include "app/ui/entity/entity_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/ui/images/image_cache.h"
#include "app/ui/images/universal_image.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/material_icon.h"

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

EntityAvatarLook EntityAvatarLook::of(const Entity& entity) {
  EntityAvatarLook look;
  const auto* flavour =
      EntityFlavours::colorForKey(toQString(entity.colorKey()).value_or(QString()));
  look.color = flavour ? flavour->primary() : QColor(Qt::white);
  look.iconColor = getContrastingColor(look.color).value_or(Qt::white);
  // The seed comes from the shown name; the place glyph from the stored one.
  look.glyph = getIcon(toQString(entity.iconKey()), toQString(entity.name()),
                       EntityAvatar::iconSeed(entity.displayName()));
  look.pictureAddress = toQString(entity.displayPhotoUrl());
  return look;
}

int EntityAvatarLook::decodeWidth(double radius) {
  // Twice the drawn size, for sharp pictures on high-density screens.
  return 4 * int(std::floor(radius));
}

namespace {

// The disc of the colour, its border and a drawn glyph: what a repainted sky behind it does
// not change.
void paintFace(QPainter& painter, const EntityAvatarLook& look, const QRectF& circle,
               const MaterialIcon::Prepared& glyph, const QRectF& glyphBox) {
  const QColor faded = withOpacity(look.color, EntityAvatar::kColorOpacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(flavourGradient(faded, circle.topLeft(), circle.bottomLeft()));
  painter.drawEllipse(circle);
  strokeBorder(painter, circle);
  if (glyph.source == MaterialIcon::Prepared::Source::drawing)
    MaterialIcon::paint(painter, glyph, glyphBox, look.iconColor);
  strokeBorder(painter, circle);
}

void paintPicture(QPainter& painter, const QImage& picture, const QRectF& circle) {
  QPainterPath clip;
  clip.addEllipse(circle);
  painter.fillPath(clip, withOpacity(Qt::white, 0.25));
  paintCover(painter, picture, circle, &clip);
  strokeBorder(painter, circle);
}

}  // namespace

void EntityAvatarLook::paint(QPainter& painter, const QRect& box, double radius,
                             const MaterialIcon::Prepared& glyph, QImage& face,
                             KeptText* kept) const {
  const QRectF circle(QRectF(box).center() - QPointF(radius, radius),
                      QSizeF(2 * radius, 2 * radius));
  if (pictureAddress) {
    paintPicture(painter, picture, circle);
    return;
  }
  const double size = glyphSize(radius);
  const QRectF glyphBox(circle.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
  // A sky repainted under the avatar at every step of a scrub paints it again: the face is
  // kept as one picture, blitted where it lines up with the pixels. A font glyph is text,
  // drawn over it as any text is; it stays clear of the border.
  const QTransform transform = painter.combinedTransform();
  const bool aligned = transform.type() <= QTransform::TxTranslate &&
                       transform.dx() == std::round(transform.dx()) &&
                       transform.dy() == std::round(transform.dy());
  if (!aligned) {
    paintFace(painter, *this, circle, glyph, glyphBox);
  } else {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(box.size()) * ratio).toSize();
    if (face.size() != pixels || face.devicePixelRatio() != ratio) {
      face = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      face.setDevicePixelRatio(ratio);
      face.fill(Qt::transparent);
      QPainter facePainter(&face);
      facePainter.setRenderHint(QPainter::Antialiasing);
      paintFace(facePainter, *this, circle.translated(-box.topLeft()), glyph,
                glyphBox.translated(-box.topLeft()));
    }
    painter.drawImage(QPointF(box.topLeft()), face);
  }
  if (glyph.source == MaterialIcon::Prepared::Source::font)
    MaterialIcon::paint(painter, glyph, glyphBox, iconColor, kept);
}

EntityAvatar::EntityAvatar(Entity entity, double radius, QWidget* parent)
    : QWidget(parent),
      m_entity(std::move(entity)),
      m_radius(radius),
      m_look(EntityAvatarLook::of(m_entity)) {}

QSize EntityAvatar::sizeHint() const {
  const int side = int(std::ceil(2 * m_radius));
  return {side, side};
}

void EntityAvatar::showEvent(QShowEvent*) {
  if (m_loadStarted || !m_look.pictureAddress) return;
  m_loadStarted = true;
  const int decodeWidth = EntityAvatarLook::decodeWidth(m_radius);
  const auto show = [this](const ImageResult& result) {
    // A failed picture leaves the light circle: avatars show no error view.
    if (!result.ok()) return;
    m_look.picture = result.image;
    update();
  };
  if (isFetchedImage(*m_look.pictureAddress))
    ImageCache::of(this)->fetch(*m_look.pictureAddress, decodeWidth, this, show);
  else
    show(loadAsset(*m_look.pictureAddress, decodeWidth));
}

void EntityAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!m_glyph)
    m_glyph = m_look.glyph
                  ? MaterialIcon::prepare(*m_look.glyph, EntityAvatarLook::glyphSize(m_radius))
                  : MaterialIcon::Prepared{};
  m_look.paint(painter, rect(), m_radius, *m_glyph, m_face, &m_keptGlyph);
}

}  // namespace meridale
