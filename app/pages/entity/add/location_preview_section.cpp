/*
 * Turns a place into a throwaway entity and keeps one card showing it. The constructor and
 * setLocation both end in rebuild, which reads the account afresh, so a section made before the
 * account loaded gets its card at the next setLocation. The card fills the section, and the
 * section takes its size hint from the card.
 */
#include "app/pages/entity/add/location_preview_section.h"

#include "app/services/app_manager/app_manager.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/focus_chain.h"
#include "packages/core/generate_id.h"
#include "packages/core/role.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

namespace {

EntityCardParams previewCardParams() {
  EntityCardParams params;
  params.height = 150;
  params.sliderHeight = 100;
  params.topWavePadding = 8;
  params.bottomWavePadding = 16;
  params.horizontalPadding = 16;
  params.visualDensity = VisualDensity{0, 0};
  params.showSky = true;
  params.framed = true;
  params.margin = QMargins();
  params.showContextMenu = true;
  params.showSolarEvents = true;
  params.onTimeChanged = [] {
    // Both records run detached, so the slider does not wait for them.
    startDetached(StatService::logOtherSliderSlid());
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kOtherSliderSlid));
  };
  return params;
}

}  // namespace

LocationPreviewSection::LocationPreviewSection(LocationModelPtr location, AppManager& appManager,
                                               Box& settings, QWidget* parent)
    : QWidget(parent),
      m_location(std::move(location)),
      m_appManager(appManager),
      m_settings(settings) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  rebuild();
}

void LocationPreviewSection::setLocation(LocationModelPtr location) {
  m_location = std::move(location);
  rebuild();
}

void LocationPreviewSection::rebuild() {
  const std::optional<Account> account = m_appManager.account();
  // Entity and card go together, so previewEntity() and card() are either both set or both empty.
  if (!account || !m_location) {
    m_entity.reset();
    delete m_card;
    m_card = nullptr;
    updateGeometry();
    return;
  }
  const std::string& owner = account->id();
  m_entity.emplace(generateId(), owner, RoleMap{{owner, Role::admin}}, m_location,
                   EntityOptions{.users = {owner}});
  // A card already there is updated in place, which keeps its spot in the Tab order.
  if (m_card) {
    m_card->setParams(*m_entity, previewCardParams());
  } else {
    m_card = new EntityCard(*m_entity, previewCardParams(), m_settings, this);
    // The section may have had its resize event before this card existed, so the card takes the
    // current size here.
    m_card->setGeometry(rect());
    m_card->show();
    // The account may come after the section took its place in the Tab order.
    followInFocusChain(this, m_card);
  }
  // The size hint changes when the card comes or goes, and the layout must ask for it again.
  updateGeometry();
}

QSize LocationPreviewSection::sizeHint() const { return m_card ? m_card->sizeHint() : QSize(0, 0); }

void LocationPreviewSection::resizeEvent(QResizeEvent*) {
  if (m_card) m_card->setGeometry(rect());
}

}  // namespace meridale
