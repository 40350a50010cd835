#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QTimer>

#include "packages/core/entity.h"

namespace meridale {

class Box;
class EntityItemView;
class HomeStore;
class PinnedScrollContent;
class RowWindow;
class WidgetObserver;

/// The home list's rows in `view`: an `EntityItemView` for each entity of the store's sorted
/// list within `kIdleReach` of the visible area (every one while the list is being reordered,
/// for the drag), kept by entity id so a re-sort moves the rows instead of rebuilding them; the
/// scroll range covers every entity. A focused row stays when scrolled away. A drag switches to
/// the custom order; a drop, or Alt+Up or Alt+Down on a focused row, stores the new order. `store`
/// outlives `view`. Rows make their cards once they come into the visible area, and near it once
/// the view has painted; after that first paint the other rows follow a few at a time while the
/// event loop is idle, so a list of thousands holds only the rows and cards around the view. Only
/// the cards of rows in the visible area follow the time controls: a scrub costs the others
/// nothing, and they catch up as they scroll in. An entity that arrives while the list is hidden
/// (saved on the add page that covers it) is scrolled into view when the list shows again.
class EntitiesListView : public QObject {
  Q_OBJECT
 public:
  EntitiesListView(PinnedScrollContent& view, HomeStore& store, Box& settings);
  ~EntitiesListView() override;

  /// How far above and below the visible area rows have their cards once the view has
  /// painted, in viewport heights; before that only the visible rows have them.
  static constexpr double kCardReach = 0.5;
  /// Cards further than this from the visible area, in viewport heights, let go of what they
  /// keep for painting: a scroll through the whole list would leave every card's pictures.
  static constexpr double kPaintCacheReach = 1.5;
  /// How far above and below the visible area rows exist, and the idle time makes their cards,
  /// in viewport heights.
  static constexpr double kIdleReach = 5;
  /// How many rows that left the view's reach stay, hidden, with their cards: a re-sort or a
  /// scroll back brings them back without making them again.
  static constexpr int kKeptRows = 60;
  /// The longest stretch of idle-time card making before the event loop runs again, in ms.
  static constexpr qint64 kIdleSliceMs = 8;

  /// The row of `id` if it is made, else null.
  EntityItemView* rowFor(const std::string& id) const;
  /// The rows made, in the order shown.
  std::vector<EntityItemView*> rows() const;
  /// The entities in the order the rows show them.
  const QList<Entity>& shown() const { return m_shown; }

 private:
  void sync();
  // Puts the rows in the Tab order after what the view shows above them.
  void chainFocus();
  // Moves the row of `id` one place up (-1) or down (+1) among the rows shown, saved as a drop.
  void stepRow(const std::string& id, int by);
  void onDropped(int oldIndex, int newIndex);
  void onRowsPlaced();
  void makeCardsNearView();
  void makeCardsWhileIdle();
  // Tells the card of `row` whether the row lies in the visible area.
  void placeInSight(EntityItemView* row) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Scrolls the list so that the row of `id` is seen whole, clear of the pinned header.
  void revealItem(const std::string& id);

  PinnedScrollContent& m_view;
  HomeStore& m_store;
  Box& m_settings;
  QList<Entity> m_shown;
  // The index in `m_shown` of each entity the rows list: an id listed twice shows once.
  std::vector<qsizetype> m_listed;
  std::unique_ptr<RowWindow> m_window;
  WidgetObserver* m_observer;
  QTimer m_idle;
  bool m_painted = false;
  // The last entity that arrived while the list was hidden: it is scrolled to once shown.
  std::optional<std::string> m_arrivedHidden;
};

}  // namespace meridale
