#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "app/ui/kit/kept_text.h"
#include "app/ui/theme/material_icon.h"
#include "packages/core/entity.h"

class QPainter;

namespace meridale {

// What an entity's avatar draws, apart from any widget: a sun stack paints thousands of them.
struct EntityAvatarLook {
  QColor color;
  QColor iconColor;
  // The glyph shown without a picture, or nothing for an icon key this build lacks.
  std::optional<QString> glyph;
  // The address of the entity's picture, if its source gives one.
  std::optional<QString> pictureAddress;
  // The picture once it has loaded.
  QImage picture;

  static EntityAvatarLook of(const Entity& entity);
  // Paints the avatar of `radius` in the widget rectangle `box`, as the avatar's own widget
  // does. `glyph` is `glyph` looked up at glyphSize(radius). Where the painter lines up with
  // whole pixels, the disc, its border and a drawn glyph come from `face`, made on first use
  // for the box's size and pixel ratio; a font glyph is text, drawn over it (through `kept`
  // when given).
  void paint(QPainter& painter, const QRect& box, double radius,
             const MaterialIcon::Prepared& glyph, QImage& face, KeptText* kept = nullptr) const;
  static double glyphSize(double radius) { return radius; }
  // The width pictures are decoded at for avatars of `radius`.
  static int decodeWidth(double radius);
};

// The circular picture of an entity: its picture when its picture source gives one,
// else its icon on a gradient of its colour.
class EntityAvatar : public QWidget {
  Q_OBJECT
 public:
  // The entity's colour shows at this opacity.
  static constexpr double kColorOpacity = 0.75;

  EntityAvatar(Entity entity, double radius, QWidget* parent = nullptr);

  const Entity& entity() const { return m_entity; }
  double radius() const { return m_radius; }
  // The glyph shown without a picture, or nothing for an icon key this build lacks.
  const std::optional<QString>& glyph() const { return m_look.glyph; }
  // The address of the entity's picture, if its source gives one.
  const std::optional<QString>& pictureAddress() const { return m_look.pictureAddress; }
  // The picture once it has loaded.
  const QImage& picture() const { return m_look.picture; }

  QSize sizeHint() const override;

  // The seed of the icon drawn for an entity without icon key: the 32-bit FNV-1a hash of
  // the UTF-8 display name, the same in every process (a missing name hashes as empty).
  static quint32 iconSeed(const std::optional<std::string>& displayName);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  Entity m_entity;
  double m_radius;
  EntityAvatarLook m_look;
  bool m_loadStarted = false;
  // The glyph looked up on the first paint.
  mutable std::optional<MaterialIcon::Prepared> m_glyph;
  // The face as last painted, the widget's size at the painter's pixel ratio.
  mutable QImage m_face;
  // A font glyph as last laid out.
  mutable KeptText m_keptGlyph;
};

}  // namespace meridale
