/*
 * Shows the user's own entity as one card filling the widget, and asks for no space while the
 * store has no user. An observer on the store's `me` runs the same refresh as the constructor,
 * which creates, updates or deletes the card. Tapping the card opens the entity page, while
 * sliding or picking a time goes to the statistics and the usage recorder.
 */
#include "app/pages/home/my_view.h"

#include "app/l10n/app_localizations.h"
#include "app/pages/home/home_store.h"
#include "app/routing/route_arguments.h"
#include "app/routing/router_helper.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/entity_card/entity_card.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {

MyView::MyView(HomeStore& store, Box& settings, QWidget* parent)
    : QWidget(parent), m_store(store), m_settings(settings) {
  refresh();
  m_observer = new WidgetObserver(
      this, [this] { (void)m_store.me(); }, [this] { refresh(); });
}

QSize MyView::sizeHint() const { return m_card ? m_card->sizeHint() : QSize(0, 0); }

void MyView::resizeEvent(QResizeEvent*) {
  if (m_card) m_card->setGeometry(rect());
}

void MyView::refresh() {
  const std::optional<Entity> me = m_store.me();
  if (!me) {
    // The pointer must return to null together with the card, since sizeHint, resizeEvent and the
    // next refresh all test it.
    delete m_card;
    m_card = nullptr;
    updateGeometry();
    return;
  }
  EntityCardParams params;
  params.height = 110;
  params.sliderHeight = 60;
  params.topWavePadding = 0;
  params.bottomWavePadding = 8;
  params.hideTimeDifference = true;
  params.framed = true;
  params.margin = QMargins();
  // A sheet resting on the bottom edge.
  params.borderRadius = {24, 24, 0, 0};
  params.safeAreaBottom = true;
  params.horizontalPadding = 14;
  params.showSolarEvents = true;
  params.timeControls = &m_store.timeControls();
  params.showContextMenu = true;
  params.onTimeChanged = [] {
    startDetached(StatService::logMySliderSlid());
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kSliderSlid));
  };
  params.onTimePicked = [] {
    startDetached(StatService::logMyCustomTimePicked());
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kMyCustomTimePicked));
  };
  // The id is fixed at each refresh, but the entity is read again at the tap; if the user is gone
  // by then, nothing opens.
  params.onTap = [this, id = me->id()] {
    const std::optional<Entity> own = m_store.me();
    if (!own) return;
    EntityPageArgs args{.id = id, .entity = *own, .isOwnEntity = true};
    startDetached(RouterHelper::pushTitleNamed(
        this, QStringLiteral("/entity"), AppLocalizations::of(this).commonHome(),
        {{QStringLiteral("id"), QString::fromStdString(id)}}, std::move(args)));
  };
  if (m_card) {
    m_card->setParams(*me, std::move(params));
  } else {
    // A new card needs its geometry here because no resize event need follow, and an explicit show
    // because Qt leaves a child added to a visible parent hidden.
    m_card = new EntityCard(*me, std::move(params), m_settings, this);
    m_card->setGeometry(rect());
    m_card->show();
  }
  updateGeometry();
}

}  // namespace meridale
