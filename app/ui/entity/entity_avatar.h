#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "app/ui/kit/kept_text.h"
#include "packages/core/entity.h"

namespace meridale {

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
  const std::optional<QString>& glyph() const { return m_glyph; }
  // The address of the entity's picture, if its source gives one.
  const std::optional<QString>& pictureAddress() const { return m_pictureAddress; }
  // The picture once it has loaded.
  const QImage& picture() const { return m_picture; }

  QSize sizeHint() const override;

  // The seed of the icon drawn for an entity without icon key: the 32-bit FNV-1a hash of
  // the UTF-8 display name, the same in every process (a missing name hashes as empty).
  static quint32 iconSeed(const std::optional<std::string>& displayName);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void paintIcon(QPainter& painter, const QRectF& circle) const;
  // The disc of the entity's colour, its border and a drawn glyph.
  void paintFace(QPainter& painter, const QRectF& circle) const;
  QRectF glyphBox(const QRectF& circle) const;
  void paintPicture(QPainter& painter, const QRectF& circle) const;

  Entity m_entity;
  double m_radius;
  QColor m_color;
  QColor m_iconColor;
  std::optional<QString> m_glyph;
  std::optional<QString> m_pictureAddress;
  QImage m_picture;
  bool m_loadStarted = false;
  // Whether the glyph is one of our drawings rather than the icon font's.
  bool m_glyphIsDrawing = false;
  // The face as last painted, the widget's size at the painter's pixel ratio.
  mutable QImage m_face;
  // A font glyph as last laid out.
  mutable KeptText m_keptGlyph;
};

}  // namespace meridale
