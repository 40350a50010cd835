/*
 * Paints a group's members from one widget, at the boxes SunStack provides. setEntities matches
 * the new list against the old one, loadPictures starts picture loads while the stack is shown,
 * and paintEvent draws from the looks, glyphs and faces cached here. Members are held by shared
 * pointer so that a picture callback can keep a weak one and notice that its member is gone.
 */
#include "app/ui/tag_group_card/avatar_stack.h"

#include <QPaintEvent>
#include <QPainter>
#include <string>

#include "app/ui/images/image_cache.h"

namespace meridale {

AvatarStack::AvatarStack(double radius, QWidget* parent) : SunStack(parent), m_radius(radius) {}

AvatarStack::~AvatarStack() = default;

void AvatarStack::setEntities(const QList<Entity>& ordered) {
  std::map<std::string, std::shared_ptr<Member>> earlier;
  for (std::shared_ptr<Member>& member : m_members)
    earlier.emplace(member->entity.id(), std::move(member));
  m_members.clear();
  m_members.reserve(std::size_t(ordered.size()));
  for (const Entity& entity : ordered) {
    const auto found = earlier.find(entity.id());
    // The pointer is null once its member has been reused, so a second entity with the same id
    // gets a fresh member. A changed record also gets one, which drops the old look and lets its
    // picture load again.
    if (found != earlier.end() && found->second && found->second->entity == entity) {
      m_members.push_back(std::move(found->second));
    } else {
      m_members.push_back(std::make_shared<Member>(Member{entity, std::nullopt, false}));
    }
  }
  // A hidden stack loads nothing; showEvent catches up.
  if (isVisible()) loadPictures();
  update();
}

EntityAvatarLook& AvatarStack::lookOf(Member& member) {
  if (!member.look) member.look = EntityAvatarLook::of(member.entity);
  return *member.look;
}

void AvatarStack::showEvent(QShowEvent* event) {
  SunStack::showEvent(event);
  loadPictures();
}

void AvatarStack::loadPictures() {
  const int decodeWidth = EntityAvatarLook::decodeWidth(m_radius);
  for (const std::shared_ptr<Member>& member : m_members) {
    // loadStarted is set before the address is known, so a member is tried once, and a failed
    // picture is not asked for again until its record changes.
    if (member->loadStarted || !member->entity.displayPhotoUrl()) continue;
    member->loadStarted = true;
    const std::optional<QString>& picture = lookOf(*member).pictureAddress;
    if (!picture) continue;
    const QString address = *picture;
    // A failed picture leaves the light circle: avatars show no error view.
    const auto show = [this, weak = std::weak_ptr<Member>(member)](const ImageResult& result) {
      // setEntities may have replaced the member while the picture was being fetched; the late
      // result is then dropped.
      const std::shared_ptr<Member> shown = weak.lock();
      if (!shown || !result.ok()) return;
      lookOf(*shown).picture = result.image;
      update();
    };
    if (isFetchedImage(address))
      ImageCache::of(this)->fetch(address, decodeWidth, this, show);
    else
      show(loadAsset(address, decodeWidth));
  }
}

void AvatarStack::paintEvent(QPaintEvent* event) {
  const std::vector<QRect>& boxes = sunBoxes();
  // Boxes and members are paired by index below, so nothing is drawn until their counts agree.
  if (boxes.size() != m_members.size()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect dirty = event->rect();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const QRect& box = boxes[i];
    if (!box.intersects(dirty)) continue;
    // As the avatar's own widget there: its own origin, clipped to its box.
    const QRect local(QPoint(), box.size());
    painter.save();
    painter.translate(box.topLeft());
    painter.setClipRect(local);
    const EntityAvatarLook& look = lookOf(*m_members[i]);
    static const MaterialIcon::Prepared kNoGlyph;
    const MaterialIcon::Prepared* glyph = &kNoGlyph;
    if (look.glyph) {
      auto found = m_glyphs.find(*look.glyph);
      if (found == m_glyphs.end())
        found = m_glyphs
                    .emplace(*look.glyph, MaterialIcon::prepare(
                                              *look.glyph, EntityAvatarLook::glyphSize(m_radius)))
                    .first;
      // Map nodes stay where they are when others are inserted, so this pointer holds through the
      // paint call.
      glyph = &found->second;
    }
    look.paint(painter, local, m_radius, *glyph, faceOf(look, local.size(), glyph->source));
    painter.restore();
  }
}

QImage& AvatarStack::faceOf(const EntityAvatarLook& look, QSize size,
                            MaterialIcon::Prepared::Source source) {
  // Thousands of members show a few colours: a face is kept for each colour and drawn glyph.
  const QString drawn =
      source == MaterialIcon::Prepared::Source::drawing ? look.glyph.value_or(QString()) : QString();
  // A new key makes a null image in its slot. The glyph counts in the key only when its source is
  // a drawing, so other members of equal colour and size share one slot.
  return m_faces[{look.color.rgba(), drawn, size.width(), size.height()}];
}

}  // namespace meridale
