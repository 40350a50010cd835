#include "app/pages/home/entities_list_view.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>

#include "app/pages/home/entity_item_view.h"
#include "app/pages/home/entity_order.h"
#include "app/pages/home/home_store.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

EntitiesListView::EntitiesListView(PinnedScrollContent& view, HomeStore& store, Box& settings)
    : QObject(&view), m_view(view), m_store(store), m_settings(settings) {
  connect(&view, &PinnedScrollContent::dropped, this, &EntitiesListView::onDropped);
  connect(&view, &PinnedScrollContent::rowsPlaced, this, &EntitiesListView::onRowsPlaced);
  m_idle.setInterval(0);
  connect(&m_idle, &QTimer::timeout, this, &EntitiesListView::makeCardsWhileIdle);
  // Whichever paints first: an opaque content widget keeps the viewport from painting.
  view.viewport()->installEventFilter(this);
  view.widget()->installEventFilter(this);
  sync();
  m_observer = new WidgetObserver(
      &view, [this] { (void)m_store.sortedEntities(); }, [this] { sync(); });
}

EntitiesListView::~EntitiesListView() { delete m_observer; }

EntityItemView* EntitiesListView::rowFor(const std::string& id) const {
  const auto found = m_rows.find(id);
  return found == m_rows.end() ? nullptr : found->second.data();
}

void EntitiesListView::sync() {
  m_shown = m_store.sortedEntities();
  EntityItemView::DragHooks hooks{
      .begin =
          [this](EntityItemView* row, QPoint at) {
            // The drag works in the custom order: switch first, so the row under the pointer
            // is the one that moves and both indices count in that order.
            const std::string id = row->entity().id();
            m_store.setSortBy(SortBy::custom);
            sync();
            if (EntityItemView* moved = rowFor(id)) m_view.beginDrag(moved, at);
          },
      .move = [this](QPoint at) { m_view.moveDrag(at); },
      .end = [this] { m_view.endDrag(); },
  };
  std::map<std::string, QPointer<EntityItemView>> kept;
  std::vector<QWidget*> order;
  for (const Entity& entity : m_shown) {
    if (kept.count(entity.id())) continue;
    EntityItemView* row = rowFor(entity.id());
    if (row) {
      row->setEntity(entity);
    } else {
      row = new EntityItemView(entity, m_store, m_settings, hooks, m_view.widget(),
                               EntityItemView::CardTiming::onDemand);
    }
    kept[entity.id()] = row;
    order.push_back(row);
  }
  for (auto& [id, row] : m_rows)
    if (!kept.count(id) && row) row->deleteLater();
  m_rows = std::move(kept);
  if (m_view.isDragging()) return;
  m_view.setRows(order);
}

void EntitiesListView::onRowsPlaced() {
  // Before its first show the view has no size of its own yet; showing lays it out again.
  if (!m_view.isVisible()) return;
  makeCardsNearView();
  // A scroll may bring rows without cards within the idle time's reach.
  if (m_painted && !m_idle.isActive()) m_idle.start();
  const int height = m_view.viewport()->height();
  const int reach = int(height * kPaintCacheReach);
  const int top = m_view.verticalScrollBar()->value() - reach;
  const int bottom = m_view.verticalScrollBar()->value() + height + reach;
  for (const auto& [id, row] : m_rows) {
    if (!row || !row->card()) continue;
    placeInSight(row);
    if (row->y() >= bottom || row->y() + row->height() <= top) row->card()->dropPaintCaches();
  }
}

void EntitiesListView::placeInSight(EntityItemView* row) const {
  const int top = m_view.verticalScrollBar()->value();
  const int bottom = top + m_view.viewport()->height();
  // A row the tag filter has closed shows nothing.
  row->card()->setInSight(row->height() > 0 && row->y() < bottom && row->y() + row->height() > top);
}

void EntitiesListView::makeCardsNearView() {
  const int height = m_view.viewport()->height();
  // The first frame waits for every card made before it; the idle time makes the next ones.
  const int reach = m_painted ? int(height * kCardReach) : 0;
  const int top = m_view.verticalScrollBar()->value() - reach;
  const int bottom = m_view.verticalScrollBar()->value() + height + reach;
  for (const auto& [id, row] : m_rows) {
    // A row the tag filter has closed shows nothing until it opens again.
    if (!row || row->card() || row->height() == 0) continue;
    if (row->y() < bottom && row->y() + row->height() > top) {
      row->ensureCard();
      placeInSight(row);
    }
  }
}

void EntitiesListView::makeCardsWhileIdle() {
  QElapsedTimer slice;
  slice.start();
  const bool everyRow = QAccessible::isActive();
  const int height = m_view.viewport()->height();
  const int reach = int(height * kIdleReach);
  const int top = m_view.verticalScrollBar()->value() - reach;
  const int bottom = m_view.verticalScrollBar()->value() + height + reach;
  // In the order shown: a user who scrolls on meets made cards first.
  for (const Entity& entity : m_shown) {
    EntityItemView* row = rowFor(entity.id());
    if (!row || row->card()) continue;
    if (!everyRow && (row->y() >= bottom || row->y() + row->height() <= top)) continue;
    if (slice.elapsed() >= kIdleSliceMs) return;
    row->ensureCard();
    placeInSight(row);
  }
  m_idle.stop();
}

bool EntitiesListView::eventFilter(QObject* watched, QEvent* event) {
  // Only what the first frame shows is made before it; the rest waits for it.
  if (event->type() == QEvent::Paint &&
      (watched == m_view.viewport() || watched == m_view.widget())) {
    m_view.viewport()->removeEventFilter(this);
    m_view.widget()->removeEventFilter(this);
    m_painted = true;
    m_idle.start();
  }
  return QObject::eventFilter(watched, event);
}

void EntitiesListView::onDropped(int oldIndex, int newIndex) {
  if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= m_shown.size()) return;
  // Records cannot be assigned, so the new order is built by appending.
  std::vector<qsizetype> order;
  for (qsizetype i = 0; i < m_shown.size(); ++i)
    if (i != oldIndex) order.push_back(i);
  order.insert(order.begin() + std::min<qsizetype>(newIndex, qsizetype(order.size())), oldIndex);
  std::vector<Entity> moved;
  for (const qsizetype index : order) moved.push_back(m_shown.at(index));
  QList<Entity> wanted = toEntityList(moved);
  m_shown = wanted;
  startDetached(m_store.updateSortedEntities(std::move(wanted)));
  startDetached(StatService::logEntityReordered());
  startDetached(EventsRecorder::instance().recordEvent(usage_events::kEntityReordered));
}

}  // namespace meridale
