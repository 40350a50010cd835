/*
 * Puts the add page under its own time controls and gives the router a builder for the pair. The
 * constructor makes only the controls provider; the first show event makes the page as the
 * provider's child and adds it to the provider's layout. The builder makes a new wrapper per call,
 * on services filled in at that moment.
 */
#include "app/pages/entity/add/add_entity_page_wrapper.h"

#include <QVBoxLayout>

#include "app/routing/page_registry.h"
#include "app/routing/route_arguments.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

AddEntityPageWrapper::AddEntityPageWrapper(AddEntityPageServices services,
                                           std::optional<QString> query, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_query(std::move(query)) {
  AppManager* central = m_services.appManager;
  m_provider = new EffectiveTimeControlsProvider(
      nullptr,
      [central]() -> ZonePtr {
        // Asked on each call, so a change of user is followed. The raw pointer means the app
        // manager must outlive the provider.
        const std::optional<Entity> user = central->user();
        return user && user->knowsZone() ? user->location() : nullptr;
      },
      this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_provider);
}

TimeControlsStore& AddEntityPageWrapper::timeControls() const { return m_provider->store(); }

void AddEntityPageWrapper::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown more than once, and the page must keep what was entered.
  if (m_page) return;
  m_page = new AddEntityPage(m_services, m_query, m_provider);
  m_provider->layout()->addWidget(m_page);
  m_page->show();
}

void registerAddEntityPage(PageRegistry& registry, ServiceLocator& locator, Box& settings) {
  registry.registerPage(QStringLiteral("AddEntityPageWrapper"),
                        [&locator, &settings](const RouterState&, const std::any& argument) {
                          // The pointer form gives null, not an exception, for an empty or
                          // different argument.
                          const auto* args = std::any_cast<AddEntityPageArgs>(&argument);
                          AddEntityPageServices services;
                          services.appManager = &locator.get<AppManager>();
                          services.settings = &settings;
                          return new AddEntityPageWrapper(std::move(services),
                                                          args ? args->initialText : std::nullopt);
                        });
}

}  // namespace meridale
