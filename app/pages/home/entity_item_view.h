#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ui/kit/pinned_scroll_content.h"
#include "packages/core/entity.h"
#include "packages/tamsel_ui/animated_value.h"

class QGraphicsOpacityEffect;
class QShortcut;

namespace meridale {

class Box;
class EntityCard;
class HomeStore;
class WidgetObserver;

/// One row of the home list: the entity's card, shown or hidden by the store's tag filter,
/// with a drag handle and a whole-card drag area while the list is being reordered; then
/// Alt+Up and Alt+Down move the row that holds the focus, for those who cannot drag.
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
    /// Alt+Up (-1) or Alt+Down (+1) while the row holds the focus: one place up or down.
    std::function<void(EntityItemView*, int)> step;
  };

  /// When the row makes its card: at once, or at the first `ensureCard`.
  enum class CardTiming { now, onDemand };

  /// `settings` is the open "settings" box the card reads. A row made `onDemand` holds the
  /// card's height until it makes the card.
  EntityItemView(Entity entity, HomeStore& store, Box& settings, DragHooks hooks,
                 QWidget* parent = nullptr, CardTiming timing = CardTiming::now);
  ~EntityItemView() override;

  /// The height of a row the tag filter lets show, card made or not, where `where` stands.
  static int naturalHeight(const QWidget* where);

  const Entity& entity() const { return *m_entity; }
  /// A changed entity replays the entry animation, unless the list is being reordered.
  void setEntity(Entity entity);
  /// Null until the card is made.
  EntityCard* card() const { return m_card; }
  /// Makes the card if there is none yet, its controls in the Tab order at the row's place.
  void ensureCard();
  /// Whether the tag filter lets the row show (it may still be animating).
  bool passesFilter() const { return m_passes; }
  /// The area that takes drags while reordering; hidden otherwise, null until first needed.
  QWidget* dragArea() const { return m_dragArea; }

 private:
  void refresh();
  void rebuildCard();
  void placeBody();
  void applyDragArea();
  bool readPassesFilter() const;

  // Records cannot be assigned; a new value is emplaced.
  std::optional<Entity> m_entity;
  HomeStore& m_store;
  Box& m_settings;
  DragHooks m_hooks;
  QWidget* m_body;
  EntityCard* m_card = nullptr;
  QWidget* m_dragArea = nullptr;
  std::vector<QShortcut*> m_stepKeys;
  QPointer<QGraphicsOpacityEffect> m_opacity;
  bool m_reordering = false;
  bool m_passes = true;
  AnimatedValue<double> m_entry;
  AnimatedValue<double> m_filter;
  WidgetObserver* m_observer;
};

}  // namespace meridale
