#include "app/pages/home/entities_list_view.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <numeric>
#include <set>
#include <utility>

#include "app/pages/home/entity_item_view.h"
#include "app/pages/home/entity_order.h"
#include "app/pages/home/home_store.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "app/ui/kit/row_window.h"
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
  // Rows placed while hidden (an entity saved on the add page) get their cards once shown.
  view.installEventFilter(this);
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
      .step = [this](EntityItemView* row, int by) { stepRow(row->entity().id(), by); },
  };
  m_window = std::make_unique<RowWindow>(
      view, kIdleReach,
      [this, hooks](qsizetype index, QWidget* parent) -> QWidget* {
        return new EntityItemView(m_shown.at(m_listed[size_t(index)]), m_store, m_settings, hooks,
                                  parent, EntityItemView::CardTiming::onDemand);
      },
      kKeptRows,
      [this](qsizetype index, QWidget* row) {
        static_cast<EntityItemView*>(row)->setEntity(m_shown.at(m_listed[size_t(index)]));
      });
  sync();
  m_observer = new WidgetObserver(
      &view,
      [this] {
        (void)m_store.sortedEntities();
        (void)m_store.isReorderable();
        (void)TagFilter(m_store);
      },
      [this] { sync(); });
}

EntitiesListView::~EntitiesListView() { delete m_observer; }

EntityItemView* EntitiesListView::rowFor(const std::string& id) const {
  return static_cast<EntityItemView*>(m_window->rowFor(id));
}

std::vector<EntityItemView*> EntitiesListView::rows() const {
  std::vector<EntityItemView*> rows;
  for (QWidget* row : m_window->rows()) rows.push_back(static_cast<EntityItemView*>(row));
  return rows;
}

void EntitiesListView::sync() {
  const std::set<std::string> before(m_window->ids().begin(), m_window->ids().end());
  m_shown = m_store.sortedEntities();
  m_listed.clear();
  std::vector<std::string> ids;
  std::vector<int> heights;
  std::set<std::string> seen;
  // Rows the tag filter closes take no height once closed.
  const TagFilter filter(m_store);
  const int natural = EntityItemView::naturalHeight(&m_view);
  for (qsizetype i = 0; i < m_shown.size(); ++i) {
    const Entity& entity = m_shown.at(i);
    if (!seen.insert(entity.id()).second) continue;
    if (EntityItemView* row = rowFor(entity.id())) row->setEntity(entity);
    m_listed.push_back(i);
    if (!m_view.isVisible() && !before.empty() && !before.contains(entity.id()))
      m_arrivedHidden = entity.id();
    ids.push_back(entity.id());
    heights.push_back(filter.passes(entity.id()) ? natural : 0);
  }
  // A drag moves rows among those the view holds: while reordering it holds them all.
  m_window->setReach(m_store.isReorderable() ? RowWindow::kEveryRow : kIdleReach);
  m_window->setItems(std::move(ids), std::move(heights));
  chainFocus();
}

void EntitiesListView::chainFocus() {
  QWidget* above = m_view.header() ? lastFocusableIn(m_view.header()) : m_view.widget();
  m_window->chainFocus(above);
}

void EntitiesListView::onRowsPlaced() {
  if (m_window->place()) chainFocus();
  // Before its first show the view has no size of its own yet; showing lays it out again.
  if (!m_view.isVisible()) return;
  makeCardsNearView();
  // A scroll may bring rows without cards within the idle time's reach.
  if (m_painted && !m_idle.isActive()) m_idle.start();
  const int height = m_view.viewport()->height();
  const int reach = int(height * kPaintCacheReach);
  const int top = m_view.verticalScrollBar()->value() - reach;
  const int bottom = m_view.verticalScrollBar()->value() + height + reach;
  for (EntityItemView* row : rows()) {
    if (!row->card()) continue;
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
  for (EntityItemView* row : rows()) {
    // A row the tag filter has closed shows nothing until it opens again.
    if (row->card() || row->height() == 0) continue;
    if (row->y() < bottom && row->y() + row->height() > top) {
      row->ensureCard();
      placeInSight(row);
    }
  }
  // A focused row scrolled away, and those Tab goes to from it.
  for (QWidget* aside : m_window->aside()) {
    auto* row = static_cast<EntityItemView*>(aside);
    if (row->card() || row->height() == 0) continue;
    row->ensureCard();
    placeInSight(row);
  }
}

void EntitiesListView::makeCardsWhileIdle() {
  QElapsedTimer slice;
  slice.start();
  // Every row made while an assistive client is active, so that it can reach every card.
  const bool everyRow = QAccessible::isActive();
  const int height = m_view.viewport()->height();
  const int reach = int(height * kIdleReach);
  const int top = m_view.verticalScrollBar()->value() - reach;
  const int bottom = m_view.verticalScrollBar()->value() + height + reach;
  // In the order shown: a user who scrolls on meets made cards first.
  for (EntityItemView* row : rows()) {
    if (row->card()) continue;
    if (!everyRow && (row->y() >= bottom || row->y() + row->height() <= top)) continue;
    if (slice.elapsed() >= kIdleSliceMs) return;
    row->ensureCard();
    placeInSight(row);
  }
  m_idle.stop();
}

bool EntitiesListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_view && event->type() == QEvent::Show) {
    onRowsPlaced();
    if (m_arrivedHidden) revealItem(*std::exchange(m_arrivedHidden, std::nullopt));
  }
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

void EntitiesListView::revealItem(const std::string& id) {
  const TagFilter filter(m_store);
  const int natural = EntityItemView::naturalHeight(&m_view);
  int top = m_view.rowsStart();
  for (const qsizetype index : m_listed) {
    const Entity& entity = m_shown.at(index);
    const int height = filter.passes(entity.id()) ? natural : 0;
    if (entity.id() != id) {
      top += height;
      continue;
    }
    QScrollBar* bar = m_view.verticalScrollBar();
    const int headerBottom = m_view.header() ? m_view.header()->geometry().bottom() + 1 : 0;
    const int visibleTop = std::max(bar->value(), headerBottom);
    const int visibleBottom = bar->value() + m_view.viewport()->height();
    if (top < visibleTop)
      bar->setValue(bar->value() - (visibleTop - top));
    else if (top + height > visibleBottom)
      bar->setValue(bar->value() + top + height - visibleBottom);
    return;
  }
}

void EntitiesListView::stepRow(const std::string& id, int by) {
  // Like a drag, the move works in the custom order.
  m_store.setSortBy(SortBy::custom);
  sync();
  const auto rowCount = qsizetype(m_listed.size());
  qsizetype from = 0;
  while (from < rowCount && m_shown.at(m_listed[size_t(from)]).id() != id) ++from;
  if (from == rowCount) return;
  // Past the rows the tag filter closes: the user sees the row change places with its neighbour.
  const TagFilter filter(m_store);
  qsizetype to = from + by;
  while (to >= 0 && to < rowCount && !filter.passes(m_shown.at(m_listed[size_t(to)]).id()))
    to += by;
  if (to < 0 || to >= rowCount) return;
  // The drop's index counts the rows without the moved one, which is the target's own index.
  onDropped(int(from), int(to));
  sync();
  m_view.revealFocusedRow();
}

void EntitiesListView::onDropped(int oldIndex, int newIndex) {
  // The indices count rows, one per entity: an entity the list holds twice has one row, and the
  // stored order keeps it once, where its row is.
  const auto rowCount = qsizetype(m_listed.size());
  if (oldIndex == newIndex || oldIndex < 0 || oldIndex >= rowCount) return;
  // Records cannot be assigned, so the new order is built by appending.
  std::vector<qsizetype> order;
  for (qsizetype i = 0; i < rowCount; ++i)
    if (i != oldIndex) order.push_back(m_listed[size_t(i)]);
  order.insert(order.begin() + std::min<qsizetype>(newIndex, qsizetype(order.size())),
               m_listed[size_t(oldIndex)]);
  std::vector<Entity> moved;
  for (const qsizetype index : order) moved.push_back(m_shown.at(index));
  m_listed.resize(order.size());
  std::iota(m_listed.begin(), m_listed.end(), qsizetype(0));
  QList<Entity> wanted = toEntityList(moved);
  m_shown = wanted;
  startDetached(m_store.updateSortedEntities(std::move(wanted)));
  startDetached(StatService::logEntityReordered());
  startDetached(EventsRecorder::instance().recordEvent(usage_events::kEntityReordered));
}

}  // namespace meridale
