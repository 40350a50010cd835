#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "packages/core/entity.h"
#include "packages/tamsel_ui/animated_value.h"

class QGraphicsOpacityEffect;

namespace meridale {

class Box;
class HomeStore;
class WidgetObserver;

/// One row of the home list: the entity's card, shown or hidden by the store's tag filter,
/// with a drag handle and a whole-card drag area while the list is being reordered.
class EntityItemView : public HeightFactorBox {
 public:
  static constexpr qint64 kEntryMs = 350;
  static constexpr int kEntrySlide = 50;
  static constexpr qint64 kFilterMs = 600;

  /// What a press and move on the drag area asks of the list, in global coordinates.
  struct DragHooks {
    std::function<void(EntityItemView*, QPoint)> begin;
    std::function<void(QPoint)> move;
    std::function<void()> end;
  };

  /// When the row makes its card: at once, or when its list asks (`makeCard`), so that a long
  /// list makes only the cards near its visible area. Until then the row keeps the card's room.
  enum class CardTiming { withRow, onDemand };

  /// `settings` is the open "settings" box the card reads.
  EntityItemView(Entity entity, HomeStore& store, Box& settings, DragHooks hooks,
                 QWidget* parent = nullptr, CardTiming timing = CardTiming::withRow);
  ~EntityItemView() override;

  const Entity& entity() const { return *m_entity; }
  /// A changed entity replays the entry animation, unless the list is being reordered.
  void setEntity(Entity entity);
  /// Null until an on-demand row has made its card.
  EntityCard* card() const { return m_card; }
  /// Makes the card, if not made yet.
  void makeCard();
  /// Whether the tag filter lets the row show (it may still be animating).
  bool passesFilter() const { return m_passes; }
  /// The area that takes drags while reordering; hidden otherwise.
  QWidget* dragArea() const { return m_dragArea; }

 private:
  void refresh();
  void rebuildCard();
  EntityCardParams cardParams();
  void placeBody();
  bool readPassesFilter() const;

  // Records cannot be assigned; a new value is emplaced.
  std::optional<Entity> m_entity;
  HomeStore& m_store;
  Box& m_settings;
  DragHooks m_hooks;
  QWidget* m_body;
  EntityCard* m_card = nullptr;
  QWidget* m_dragArea;
  QPointer<QGraphicsOpacityEffect> m_opacity;
  bool m_cardWanted = true;
  bool m_reordering = false;
  bool m_passes = true;
  AnimatedValue<double> m_entry;
  AnimatedValue<double> m_filter;
  WidgetObserver* m_observer;
};

}  // namespace meridale
