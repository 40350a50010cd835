#pragma once

#include <QList>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "app/ui/entity/entity_avatar.h"
#include "app/ui/slider/sun_stack.h"
#include "packages/core/entity.h"

namespace meridale {

/// A group's members as the suns of its slider, each painted as its own EntityAvatar would
/// paint it, from one widget: a group of thousands makes no widget a member. A member's look
/// (its glyph drawn from its name, its colours) is made when first drawn or read.
class AvatarStack : public SunStack {
 public:
  explicit AvatarStack(double radius, QWidget* parent = nullptr);
  ~AvatarStack() override;

  /// The members in the order of their suns; one whose record is unchanged keeps its look
  /// (its glyph, its loaded picture).
  void setEntities(const QList<Entity>& ordered);
  std::size_t sunCount() const override { return m_members.size(); }
  const Entity& entity(std::size_t index) const { return m_members.at(index)->entity; }
  const EntityAvatarLook& look(std::size_t index) const { return lookOf(*m_members.at(index)); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Member {
    Entity entity;
    std::optional<EntityAvatarLook> look;
    bool loadStarted = false;
  };
  static EntityAvatarLook& lookOf(Member& member);
  QImage& faceOf(const EntityAvatarLook& look, QSize size, MaterialIcon::Prepared::Source source);
  void loadPictures();

  double m_radius;
  std::vector<std::shared_ptr<Member>> m_members;
  // The few glyphs thousands of members draw, each looked up once.
  std::map<QString, MaterialIcon::Prepared> m_glyphs;
  // The faces of the members without a picture, by colour, drawn glyph and size; each keeps
  // the pixel ratio it was made at.
  std::map<std::tuple<QRgb, QString, int, int>, QImage> m_faces;
};

}  // namespace meridale
