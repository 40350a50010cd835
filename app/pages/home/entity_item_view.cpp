#include "app/pages/home/entity_item_view.h"

#include <QGraphicsOpacityEffect>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/pages/home/home_store.h"
#include "app/routing/route_arguments.h"
#include "app/routing/router_helper.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {
namespace {

double entityRowLerp(const double& a, const double& b, double t) { return a + (b - a) * t; }

// The card's sizes; the row adds what refers to itself and its store.
EntityCardParams rowCardParams() {
  EntityCardParams params;
  params.height = 110;
  params.sliderHeight = 65;
  params.topWavePadding = 0;
  params.bottomWavePadding = 8;
  params.framed = true;
  params.borderRadius = {16, 16, 16, 16};
  params.margin = QMargins(10, 4, 10, 4);
  params.horizontalPadding = 10;
  params.showSolarEvents = true;
  params.showContextMenu = true;
  return params;
}

// Holds the card at its natural size, slid down by the entry offset; before the card is made,
// the height it will have, so the list's extent is right from the start.
class EntityRowBody : public QWidget {
 public:
  using QWidget::QWidget;
  QWidget* card = nullptr;
  int slide = 0;
  QSize sizeHint() const override {
    if (card) return card->sizeHint();
    // Asked of every row at each layout of the list: the theme is found once, its density read
    // each time, as a new density takes effect at the next layout.
    if (!m_theme) m_theme = AncestorLookup::find<ThemeProvider>(this);
    static const EntityCardParams params = rowCardParams();
    return m_theme ? EntityCard::sizeHintAt(params, m_theme->theme().verticalDensity)
                   : EntityCard::sizeHintFor(params, this);
  }
  void place() {
    if (card) card->setGeometry(0, slide, width(), card->sizeHint().height());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    place();
    for (QObject* child : children())
      if (auto* w = qobject_cast<QWidget*>(child); w && w != card) w->setGeometry(rect());
  }

 private:
  // Found once the row is in a tree that provides one.
  mutable QPointer<ThemeProvider> m_theme;
};

// Transparent: a press anywhere on the card starts the drag at once.
class EntityRowDragArea : public QWidget {
 public:
  EntityRowDragArea(EntityItemView* row, const EntityItemView::DragHooks& hooks, QWidget* parent)
      : QWidget(parent), m_row(row), m_hooks(hooks) {
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !m_hooks.begin) return;
    m_dragging = true;
    m_hooks.begin(m_row, event->globalPosition().toPoint());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (m_dragging && m_hooks.move) m_hooks.move(event->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (!m_dragging) return;
    m_dragging = false;
    if (m_hooks.end) m_hooks.end();
  }

 private:
  EntityItemView* m_row;
  const EntityItemView::DragHooks& m_hooks;
  bool m_dragging = false;
};

// The drag handle shown in place of the clock, 16 px below the card's top row.
class EntityRowHandle : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {24, 16 + 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor ink = ThemeProvider::colorSchemeOf(this).onSurface;
    ink.setAlphaF(0.85);
    MaterialIcon::paint(painter, QStringLiteral("drag_handle"), QRectF(0, 16, 24, 24), ink);
  }
};

}  // namespace

EntityItemView::EntityItemView(Entity entity, HomeStore& store, Box& settings, DragHooks hooks,
                               QWidget* parent, CardTiming timing)
    : HeightFactorBox(new EntityRowBody, parent),
      m_entity(std::move(entity)),
      m_store(store),
      m_settings(settings),
      m_hooks(std::move(hooks)),
      m_body(child()),
      m_opacity(new QGraphicsOpacityEffect(m_body)),
      m_entry(AnimationClock::of(parent), 1.0, entityRowLerp, kEntryMs, Curves::easeOutQuart()),
      m_filter(AnimationClock::of(parent), 1.0, entityRowLerp, kFilterMs,
               Curves::easeInOutQuart()) {
  m_body->setGraphicsEffect(m_opacity);
  m_reordering = store.isReorderable();
  m_passes = readPassesFilter();
  m_filter.jumpTo(m_passes ? 1.0 : 0.0);
  m_entry.onChanged([this](const double&) { placeBody(); });
  m_filter.onChanged([this](const double&) { placeBody(); });
  if (timing == CardTiming::now) rebuildCard();
  applyDragArea();
  placeBody();
  m_observer = new WidgetObserver(
      this,
      [this] {
        (void)m_store.isReorderable();
        (void)readPassesFilter();
      },
      [this] { refresh(); });
}

EntityItemView::~EntityItemView() = default;

int EntityItemView::naturalHeight(const QWidget* where) {
  static const EntityCardParams params = rowCardParams();
  return EntityCard::sizeHintFor(params, where).height();
}

bool EntityItemView::readPassesFilter() const { return TagFilter(m_store).passes(m_entity->id()); }

void EntityItemView::refresh() {
  const bool reordering = m_store.isReorderable();
  if (reordering != m_reordering) {
    m_reordering = reordering;
    if (m_card) rebuildCard();
    applyDragArea();
  }
  const bool passes = readPassesFilter();
  if (passes != m_passes) {
    m_passes = passes;
    m_filter.animateTo(passes ? 1.0 : 0.0);
  }
  placeBody();
}

void EntityItemView::setEntity(Entity entity) {
  if (entity == *m_entity) return;
  m_entity.emplace(std::move(entity));
  if (m_card) rebuildCard();
  if (m_store.isReorderable()) {
    m_entry.jumpTo(1.0);
  } else {
    m_entry.jumpTo(0.0);
    m_entry.animateTo(1.0);
  }
}

void EntityItemView::ensureCard() {
  if (m_card) return;
  rebuildCard();
  m_card->show();
  placeBody();
  // Made after the rows around it: without this its slider would be last in the Tab order.
  followInFocusChain(this, m_card);
}

void EntityItemView::rebuildCard() {
  EntityCardParams params = rowCardParams();
  params.timeControls = &m_store.timeControls();
  if (m_reordering) params.trailing = new EntityRowHandle;
  params.onTimeChanged = [] {
    startDetached(StatService::logOtherSliderSlid());
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kOtherSliderSlid));
  };
  params.onTimePicked = [] {
    startDetached(StatService::logOtherCustomTimePicked());
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kOtherCustomTimePicked));
  };
  params.onTap = [this] {
    EntityPageArgs args{.id = m_entity->id(), .entity = *m_entity};
    startDetached(RouterHelper::pushTitleNamed(
        this, QStringLiteral("/entity"), AppLocalizations::of(this).commonHome(),
        {{QStringLiteral("id"), QString::fromStdString(m_entity->id())}}, std::move(args)));
  };
  auto* body = static_cast<EntityRowBody*>(m_body);
  if (m_card) {
    m_card->setParams(*m_entity, std::move(params));
  } else {
    m_card = new EntityCard(*m_entity, std::move(params), m_settings, m_body);
    body->card = m_card;
  }
  applyDragArea();
  m_body->updateGeometry();
}

void EntityItemView::applyDragArea() {
  for (QShortcut* keys : m_stepKeys) keys->setEnabled(m_reordering);
  if (!m_reordering) {
    if (m_dragArea) m_dragArea->hide();
    return;
  }
  // Made for the first reordering only: thousands of rows that never move hold none.
  if (!m_dragArea) {
    m_dragArea = new EntityRowDragArea(this, m_hooks, m_body);
    m_dragArea->setGeometry(m_body->rect());
    // Shortcuts, not key presses: the card's slider takes Up and Down whatever the modifiers.
    for (const int by : {-1, 1}) {
      auto* keys =
          new QShortcut(QKeySequence(Qt::ALT | (by < 0 ? Qt::Key_Up : Qt::Key_Down)), this);
      keys->setContext(Qt::WidgetWithChildrenShortcut);
      QObject::connect(keys, &QShortcut::activated, this, [this, by] {
        if (m_hooks.step) m_hooks.step(this, by);
      });
      m_stepKeys.push_back(keys);
    }
  }
  m_dragArea->show();
  m_dragArea->raise();
}

void EntityItemView::placeBody() {
  auto* body = static_cast<EntityRowBody*>(m_body);
  body->slide = int(std::lround((1.0 - m_entry.value()) * kEntrySlide));
  body->place();
  const double opacity = m_entry.value() * m_filter.value();
  if (m_opacity) {
    m_opacity->setOpacity(opacity);
    // Off when opaque: the effect renders the card offscreen, which the sky's own layers dislike.
    m_opacity->setEnabled(opacity < 1.0);
  }
  setHeightFactor(m_filter.value());
}

}  // namespace meridale
