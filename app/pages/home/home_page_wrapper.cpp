/*
 * Builds the home page in two stages and gathers the services it needs from the locator. The
 * wrapper's constructor makes the time controls, then the home store that works on them, and
 * provides both to the widgets below; the page and its overlay wait for the first show event.
 * Teardown runs the other way round. The service callbacks keep a reference to the locator, so it
 * must outlive each wrapper built from them.
 */
#include "app/pages/home/home_page_wrapper.h"

#include <QVBoxLayout>

#include "app/pages/home/foreground_messages.h"
#include "app/pages/home/home_store.h"
#include "app/pages/reminders/set_reminder_launcher.h"
#include "app/routing/page_registry.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/onboarding/onboarding_manager.h"
#include "app/services/update/update_service.h"
#include "app/ui/sign_post/sign_post_overlay.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/system_timezone.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {
namespace {

// A signed-in user whose zone can't be resolved is treated like no user: both fall back to the
// device's zone.
ZonePtr homeStartZone(const AppManager& central) {
  const std::optional<Entity> user = central.user();
  if (user && user->knowsZone()) return user->location();
  return getSystemTimezoneLocation();
}

}  // namespace

// The zone is read from m_services, not from the parameter, which has already been moved from.
// m_timeControls is declared before m_store, so it is destroyed after the store that refers to it.
HomePageWrapper::HomePageWrapper(HomePageServices services, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_timeControls(std::make_unique<TimeControlsStore>(
          TimeControlsInitialState{.myLocation = homeStartZone(*m_services.appManager)})) {
  HomeStoreOptions options{.appManager = m_services.appManager,
                           .nowMs = m_services.nowMs,
                           .saveEntityIdsOrder = m_services.saveEntityIdsOrder};
  m_store = std::make_unique<HomeStore>(*m_timeControls, SettingsBox(*m_services.settings),
                                        std::move(options));
  AncestorLookup::provide(this, m_timeControls.get());
  AncestorLookup::provide(this, m_store.get());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void HomePageWrapper::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again after each hide; the page is built on the first one and kept.
  if (m_page) return;
  m_page = new HomePage(*m_store, m_services, this);
  m_signPosts = new SignPostOverlay(m_page, m_services.onboarding, this);
  layout()->addWidget(m_signPosts);
  m_signPosts->show();
}

HomePageWrapper::~HomePageWrapper() {
  // The page goes first; the store it reads is disposed after it.
  delete m_signPosts;
  m_signPosts = nullptr;
  m_store->dispose();
}

HomePageServices homePageServices(ServiceLocator& locator, Box& settings) {
  HomePageServices services;
  services.appManager = &locator.get<AppManager>();
  services.settings = &settings;
  // Looked up at each call, so a manager registered after this function ran is still found.
  services.onboarding = [&locator]() -> SignPostOnboarding* {
    return locator.isRegistered<OnboardingManager>() ? &locator.get<OnboardingManager>() : nullptr;
  };
  services.checkAppVersion = [&locator] {
    if (locator.isRegistered<UpdateService>()) locator.get<UpdateService>().checkAppVersion();
  };
  // Looked up once, unlike the callbacks above: messages registered later stay absent from this
  // set.
  if (locator.isRegistered<ForegroundMessages>())
    services.foregroundMessages = &locator.get<ForegroundMessages>();
  // Captures the manager's pointer rather than `services`, which is a local and gone when this
  // runs.
  services.reminders.userId = [central = services.appManager]() -> std::optional<std::string> {
    if (!central) return std::nullopt;
    if (const std::optional<Entity> user = central->user()) return user->id();
    return std::nullopt;
  };
  // The shared pointer owns the launcher; the two raw pointers set below stay valid while a copy
  // of the services holds it.
  services.reminderSheets = std::make_shared<SetReminderLauncher>(locator, settings);
  services.reminders.permission = services.reminderSheets.get();
  services.reminders.sheet = services.reminderSheets.get();
  return services;
}

void registerHomePage(PageRegistry& registry, std::function<HomePageServices()> services) {
  registry.registerPage(QStringLiteral("HomePageWrapper"),
                        [services = std::move(services)](const RouterState&, const std::any&) {
                          return new HomePageWrapper(services());
                        });
}

}  // namespace meridale
