/*
 * Shows one entity, taken from the arguments or loaded by its id, and keeps it current. state()
 * derives loading, failed or shown from the members, and rebuild() turns that into the one
 * matching view, so code that changes those members calls rebuild() afterwards. Once init() is
 * through, two streams deliver later versions of the entity and the account. An observer on the
 * store's list leaves the page when the entity disappears from it. Coroutines that touch the page
 * after an await check a QPointer first, since the page may be gone by then.
 */
#include "app/pages/entity/details/entity_details_page.h"

#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/details/entity_delete_dialog.h"
#include "app/pages/entity/details/entity_details_view.h"
#include "app/pages/entity/share/share_environment.h"
#include "app/pages/entity/share/share_sheets.h"
#include "app/pages/reminders/set_reminder_launcher.h"
#include "app/routing/page_registry.h"
#include "app/routing/router.h"
#include "app/routing/router_helper.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/demo_mode/demo_mode.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

const QString kDetailsHomeRoute = QStringLiteral("/home");

bool detailsListsEntity(const std::vector<Entity>& entities, const std::string& id) {
  return std::ranges::any_of(entities, [&](const Entity& e) { return e.id() == id; });
}

// A view that is being replaced may be running the handler that replaced it.
template <class W>
void retireDetailsView(QPointer<W>& view) {
  if (!view) return;
  view->hide();
  view->deleteLater();
  // Cleared at once, although the widget lives until the event loop deletes it; rebuild() would
  // otherwise take the hidden view for the current one.
  view = nullptr;
}

}  // namespace

EntityDetailsPage::EntityDetailsPage(EntityPageArgs args, EntityDetailsServices services,
                                     QWidget* parent)
    : QWidget(parent),
      WallClockStateMixin(this),
      m_args(std::move(args)),
      m_services(std::move(services)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (m_args.entity) m_entity.emplace(*m_args.entity);
  AppManager& central = *m_services.appManager;
  m_account = DemoMode::instance().decorateOrNull(central.account());
  // Recorded before the observer starts, as the starting point for leaveWhenDeletedElsewhere(). An
  // entity that is not in the list now, such as one opened by id alone, does not count as deleted
  // for being absent.
  m_wasListed = detailsListsEntity(central.entities(), m_args.id);
  m_entitiesObserver = new WidgetObserver(
      this, [&central] { (void)central.entities(); }, [this] { leaveWhenDeletedElsewhere(); });

  initWallClock();
  logAnalytics();
  // The coroutine runs at once up to its first suspension. With an entity in the arguments,
  // ready() is thus reached inside the constructor; rebuild() does nothing at that time because
  // m_mounted is still false.
  startDetached(init());
}

void EntityDetailsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the page returns to the screen; only the first one builds.
  if (m_mounted) return;
  // Built once shown: the theme and the language are found above the page only then.
  m_mounted = true;
  rebuild();
}

EntityDetailsPage::~EntityDetailsPage() {
  // The streams end before the views that they refresh go.
  m_entityStream.reset();
  m_accountStream.reset();
  disposeWallClock();
}

// The order matters: a running load hides an earlier failure, so a retry shows the loading view.
// Having neither an entity nor a failure also counts as loading, which covers the time before the
// first fetch.
EntityDetailsPage::State EntityDetailsPage::state() const {
  if (m_isLoading) return State::loading;
  if (m_loadFailed) return State::failed;
  return m_entity ? State::shown : State::loading;
}

LoadingScreen* EntityDetailsPage::loadingScreen() const { return m_loading; }
ErrorScreen* EntityDetailsPage::errorScreen() const { return m_error; }
EntityDetailsView* EntityDetailsPage::content() const { return m_view; }
EffectiveTimeControlsProvider* EntityDetailsPage::provider() const { return m_provider; }

bool EntityDetailsPage::isOwnEntity() const {
  const std::optional<Entity> user = m_services.appManager->user();
  return user && user->id() == m_args.id;
}

ZonePtr EntityDetailsPage::myLocation() const {
  const std::optional<Entity> user = m_services.appManager->user();
  return user && user->knowsZone() ? user->location() : nullptr;
}

// Falls back to the name of the entity's location when it has no display name, and to an empty
// title while nothing is loaded.
QString EntityDetailsPage::displayTitle() const {
  if (!m_entity) return {};
  if (const std::optional<std::string> name = m_entity->displayName())
    return QString::fromStdString(*name);
  return QString::fromStdString(m_entity->userLocation()->name());
}

// A missing account and an account without tags for this id both give an empty set.
TextSet EntityDetailsPage::tags() const {
  if (!m_account) return {};
  const TagSlots& tagSlots = m_account->tags();
  const auto slot = tagSlots.find(m_args.id);
  return slot == tagSlots.end() ? TextSet{} : uniqueTexts(slot->second);
}

void EntityDetailsPage::logAnalytics() {
  startDetached(StatService::logEntityViewed());
  startDetached(EventsRecorder::instance().recordEvent(usage_events::kEntityViewed));
  startDetached(StatService::logScreenView("EntityDetailsPage", "Entity Details"));
}

// Runs once per page, from the constructor. A retry calls fetchEntity() directly, so the streams
// are set up a single time, after the first load has ended in either way.
QCoro::Task<> EntityDetailsPage::init() {
  const QPointer<EntityDetailsPage> self(this);
  if (!m_entity) {
    QCoro::Task<> loading = fetchEntity();
    co_await std::move(loading);
    if (!self) co_return;
  }
  ready();
}

// Serves the first load and the retry of the error view; a second call during a load returns at
// once. Both flags are set before rebuild(), so that it sees the loading state, and the result is
// stored only if the page still exists.
QCoro::Task<> EntityDetailsPage::fetchEntity() {
  if (m_isLoading) co_return;
  m_isLoading = true;
  m_loadFailed = false;
  rebuild();
  const QPointer<EntityDetailsPage> self(this);
  std::optional<Entity> loaded;
  try {
    QCoro::Task<Entity> reading = m_services.appManager->getEntityById(m_args.id);
    Entity found = co_await std::move(reading);
    loaded.emplace(std::move(found));
  } catch (const std::exception&) {
    // The error view says it; the store has logged the cause.
  }
  if (!self) co_return;
  m_isLoading = false;
  if (loaded)
    m_entity.emplace(*loaded);
  else
    m_loadFailed = true;
  rebuild();
}

void EntityDetailsPage::ready() {
  AppManager& central = *m_services.appManager;
  m_entityStream = central.streamEntityById(m_args.id);
  connect(m_entityStream.get(), &EntityStream::next, this, [this](const Entity& delivered) {
    // A delivery equal to what is shown is dropped, which spares a refresh of the view.
    if (m_entity && *m_entity == delivered) return;
    m_entity.emplace(delivered);
    rebuild();
  });
  m_accountStream = central.streamAccount();
  connect(m_accountStream.get(), &AccountStream::next, this, [this](const Account& delivered) {
    if (m_account && *m_account == delivered) return;
    m_account = DemoMode::instance().decorateOrNull(delivered);
    rebuild();
  });
}

void EntityDetailsPage::wallClockChanged() {
  // Only the entity view is refreshed; the loading and error views are left as they are.
  if (m_view) m_view->refresh();
}

void EntityDetailsPage::clearShown() {
  retireDetailsView(m_loading);
  retireDetailsView(m_error);
  retireDetailsView(m_provider);
  // The view is a child of the provider and is deleted with it, so just the pointer is cleared
  // here.
  m_view = nullptr;
}

// Safe to repeat: when the view for the current state already exists, loading and failed return
// without a change and shown only refreshes it. A new view is created only on a change of state,
// after clearShown() has retired the old one. Before the first show nothing is built.
void EntityDetailsPage::rebuild() {
  if (!m_mounted) return;
  switch (state()) {
    case State::loading:
      if (m_loading) return;
      clearShown();
      m_loading = new LoadingScreen(settings(), true, this);
      layout()->addWidget(m_loading);
      m_loading->show();
      break;
    case State::failed:
      if (m_error) return;
      clearShown();
      m_error = new ErrorScreen(settings(),
                                {.onRetry = [this] { startDetached(fetchEntity()); },
                                 .onGoBack = [this] { goHome(); },
                                 .showScaffold = true,
                                 .variants = m_services.errorVariants},
                                this);
      layout()->addWidget(m_error);
      m_error->show();
      break;
    case State::shown:
      if (m_view) {
        m_view->refresh();
        return;
      }
      clearShown();
      m_provider = new EffectiveTimeControlsProvider(
          nullptr,
          [central = m_services.appManager]() -> ZonePtr {
            const std::optional<Entity> user = central->user();
            return user && user->knowsZone() ? user->location() : nullptr;
          },
          this);
      m_view = new EntityDetailsView(*this, m_provider->store(), m_provider);
      m_provider->layout()->addWidget(m_view);
      layout()->addWidget(m_provider);
      m_provider->show();
      break;
  }
}

void EntityDetailsPage::goHome() {
  if (Router* router = Router::of(this)) router->goNamed(kDetailsHomeRoute);
}

// Only the step from listed to absent leads home. A page whose entity was never listed stays open,
// and appearing in the list later arms the check. During a deletion started here m_deleting holds
// it back, because onDelete() leaves the page itself.
void EntityDetailsPage::leaveWhenDeletedElsewhere() {
  const bool listed = detailsListsEntity(m_services.appManager->entities(), m_args.id);
  if (listed) {
    m_wasListed = true;
    return;
  }
  // Shown on, an edit of the stale copy could bring the entity back.
  if (m_wasListed && !m_deleting) {
    // Reset so that further list changes do not send the user home a second time.
    m_wasListed = false;
    VellLogger::info<EntityDetailsPage>("The entity was deleted elsewhere; leaving its page.");
    goHome();
  }
}

void EntityDetailsPage::share() {
  if (!m_entity || !m_view) return;
  startDetached(ShareEntitySheet::show(m_view, *m_entity,
                                       ShareEnvironment::of(*m_services.appManager, settings())));
}

void EntityDetailsPage::edit() {
  if (!m_entity) return;
  Router* router = Router::of(this);
  if (!router) return;
  const QString location = router->namedLocation(QStringLiteral("/entity"),
                                                 {{"id", QString::fromStdString(m_args.id)}}) +
                           QStringLiteral("/edit");
  EntityPageArgs args{.id = m_args.id, .entity = *m_entity};
  // Read when this page shows again: the edit may have renamed the entity.
  const QPointer<EntityDetailsPage> self(this);
  std::function<QString()> title = [self] { return self ? self->displayTitle() : QString(); };
  startDetached(RouterHelper::pushTitle(this, location, std::move(title), std::move(args)));
}

// Asks, deletes, records and then leaves, in that order. Every await is followed by a check of
// `self` before members are used. After a success m_deleting stays true, so the removal from the
// list is not mistaken for one made elsewhere.
QCoro::Task<> EntityDetailsPage::onDelete() {
  if (!m_entity || m_deleting) co_return;
  const QPointer<EntityDetailsPage> self(this);
  QCoro::Task<bool> asking = confirmEntityDelete(this);
  const bool confirmed = co_await std::move(asking);
  // The entity is checked again because the page kept running while the question was open.
  if (!self || !confirmed || !m_entity) co_return;
  m_deleting = true;
  // Waited for, so that a refusal keeps the page and records nothing.
  const Entity doomed = *m_entity;
  QCoro::Task<bool> deleting = m_services.appManager->deleteEntity(doomed, true);
  const bool deleted = co_await std::move(deleting);
  if (!self) co_return;
  if (!deleted) {
    // The account layer has told the user; the entity stays as it was.
    m_deleting = false;
    co_return;
  }
  startDetached(StatService::logEntityDeleted());
  startDetached(EventsRecorder::instance().recordEvent(usage_events::kEntityDeleted));
  std::string label = "Entity deleted";
  if (m_services.refreshHomeWidgets) {
    QCoro::Task<> refreshing = m_services.refreshHomeWidgets(std::move(label));
    // The page remains until the refresh has finished; only then does it go home.
    co_await std::move(refreshing);
  } else {
    VellLogger::debug<EntityDetailsPage>("Home widgets refresh: " + label);
  }
  if (self) self->goHome();
}

// Collects what the page needs from the locator. `settings` is kept as a pointer, so the box must
// outlive the services.
EntityDetailsServices entityDetailsServices(ServiceLocator& locator, Box& settings) {
  EntityDetailsServices services;
  services.appManager = &locator.get<AppManager>();
  services.settings = &settings;
  // The id is asked for at each call, so a change of user after this point is noticed; no store or
  // no user gives an empty answer.
  services.reminders.userId = [central = services.appManager]() -> std::optional<std::string> {
    if (!central) return std::nullopt;
    if (const std::optional<Entity> user = central->user()) return user->id();
    return std::nullopt;
  };
  services.reminderSheets = std::make_shared<SetReminderLauncher>(locator, settings);
  // Permission and sheet are plain pointers to the same launcher. The shared pointer in
  // reminderSheets owns it, so it must be kept for as long as `reminders` is in use.
  services.reminders.permission = services.reminderSheets.get();
  services.reminders.sheet = services.reminderSheets.get();
  return services;
}

// `services` is called anew for each page that is opened, not once at registration. The route's
// argument must hold an EntityPageArgs; any other type makes any_cast throw.
void registerEntityDetailsPage(PageRegistry& registry,
                               std::function<EntityDetailsServices()> services) {
  registry.registerPage(
      QStringLiteral("EntityDetailsPage"),
      [services = std::move(services)](const RouterState&, const std::any& argument) {
        return new EntityDetailsPage(std::any_cast<EntityPageArgs>(argument), services());
      });
}

}  // namespace meridale
