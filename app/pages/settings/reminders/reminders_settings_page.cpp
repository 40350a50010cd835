/*
 * Shows the signed-in user's upcoming reminders as cards and reaches the app through a bundle of
 * functions, any of which may be empty. The factory binds that bundle to the registered services
 * through pointers that turn null when a service dies. The page builds its widgets on the first
 * show; from then on a publish of the reminders or a change of the entities leads to redraw(),
 * which matches cards to reminders by id. Edits and deletions go out as detached tasks, and their
 * effect comes back as a publish.
 */
#include "app/pages/settings/reminders/reminders_settings_page.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/l10n/app_localizations.h"
#include "app/pages/reminders/set_reminder_launcher.h"
#include "app/pages/settings/reminders/reminder_card.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/reminders/reminders_service.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/confirmation_bottom_sheet.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "app/utils/system_timezone.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

// Pixels of the empty state; its column has no spacing, so the two gaps are the full distances.
constexpr int kEmptyBellSize = 48;
constexpr int kEmptyBellGap = 16;
constexpr int kEmptyTitleGap = 8;

// Coroutines of their own, so nothing they use lives in a lambda that may go first.
QCoro::Task<> cancelThrough(QPointer<RemindersService> service, std::string id) {
  if (!service) co_return;
  QCoro::Task<> cancelling = service->cancelReminder(std::move(id));
  co_await std::move(cancelling);
}

// Holding the launcher by value keeps it alive until the sheet closes, even if the page goes
// first. The sheet's result is dropped, since a saved change arrives as a publish.
QCoro::Task<> editThrough(std::shared_ptr<SetReminderLauncher> launcher, QWidget* context,
                          std::optional<Entity> entity, ZonePtr userZone, Reminder reminder) {
  QCoro::Task<std::optional<bool>> editing =
      launcher->edit(context, std::move(entity), std::move(userZone), std::move(reminder));
  co_await std::move(editing);
}

// The zone of the user's entity; none when it does not resolve.
ZonePtr userZoneOf(const std::optional<Entity>& user) {
  // Signed out and unresolvable both come back as null, which sends edit() on to the system zone.
  if (!user) return nullptr;
  try {
    return user->location();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

// The page tests each function before calling it, so an unregistered service means an empty field,
// not an error. nowMs, localZone and systemZone stay empty here, which selects the system clock,
// the device's zone and the system's zone.
RemindersPageServices remindersPageServices(ServiceLocator& locator, Box& settings) {
  RemindersPageServices services;
  if (locator.isRegistered<AppManager>()) {
    QPointer<AppManager> manager = &locator.get<AppManager>();
    services.user = [manager]() -> std::optional<Entity> {
      return manager ? manager->user() : std::nullopt;
    };
    services.entities = [manager] { return manager ? manager->entities() : std::vector<Entity>{}; };
  }
  if (locator.isRegistered<RemindersService>()) {
    QPointer<RemindersService> service = &locator.get<RemindersService>();
    services.reminders = [service] {
      return service ? *service->reminders() : std::vector<Reminder>{};
    };
    services.followRevision = [service](QObject* context, std::function<void()> onChange) {
      if (!service) return QMetaObject::Connection();
      // With `context` as the receiver, Qt drops the connection when that object dies. The page
      // rereads the whole list, so the revision number is ignored.
      return QObject::connect(service.data(), &RemindersService::revisionChanged, context,
                              [onChange = std::move(onChange)](int) { onChange(); });
    };
    services.cancelReminder = [service](std::string id) {
      return cancelThrough(service, std::move(id));
    };
  }
  auto launcher = std::make_shared<SetReminderLauncher>(locator, settings);
  services.edit = [launcher](QWidget* context, std::optional<Entity> entity, ZonePtr userZone,
                             Reminder reminder) {
    return editThrough(launcher, context, std::move(entity), std::move(userZone),
                       std::move(reminder));
  };
  return services;
}

RemindersSettingsPage::RemindersSettingsPage(Box& settings, RemindersPageServices services,
                                             QWidget* parent)
    : QWidget(parent), m_settings(settings), m_services(std::move(services)) {
  setObjectName("RemindersSettingsPage");
  // build() puts the scaffold into this layout later: theme and texts are looked up from the
  // widget, which may not have its parent yet.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

RemindersSettingsPage::~RemindersSettingsPage() {
  // Cut first: Qt would drop the connection only in the QObject destructor, after the members that
  // redraw() uses are gone. Disconnecting one that was never made just returns false.
  QObject::disconnect(m_revision);
  m_entities.clear();
}

std::int64_t RemindersSettingsPage::now() const {
  return m_services.nowMs ? m_services.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

bool RemindersSettingsPage::showsEmptyState() const {
  return m_body && m_body->currentWidget() == m_empty;
}

void RemindersSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A set m_body marks the page as built, so a later show does not log, build or connect again.
  if (m_body) return;
  startDetached(StatService::logScreenView("RemindersSettingsPage", "Reminders"));
  build();
  if (m_services.entities || m_services.user) {
    // The first function reads the observables so that the observer tracks them; the second runs
    // after a change. The map is filled before redraw(), which looks entities up in it.
    m_entitiesWatcher = new WidgetObserver(
        this,
        [this] {
          if (m_services.entities) (void)m_services.entities();
          if (m_services.user) (void)m_services.user();
        },
        [this] {
          fillEntityMap();
          redraw();
        });
  }
  if (m_services.followRevision) m_revision = m_services.followRevision(this, [this] { redraw(); });
  fillEntityMap();
  redraw();
}

void RemindersSettingsPage::build() {
  const QString title = AppLocalizations::of(this).settingsRemindersTitle();
  m_body = new QStackedWidget;
  m_empty = buildEmptyState();
  m_body->addWidget(m_empty);

  auto* column = new QWidget;
  m_column = new QVBoxLayout(column);
  m_column->setContentsMargins(kListInset, kListInset, kListInset, 0);
  m_column->setSpacing(kCardGap);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName("RemindersList");
  m_scroll->setWidgetResizable(true);
  // QScrollArea wants the column's layout in place before this call, or the column may not show.
  m_scroll->setWidget(column);
  makeClearScrollArea(m_scroll, this);
  // A Tab stop of its own while it scrolls (for the arrow keys): readers hear it as the page.
  m_scroll->setAccessibleName(title);
  m_body->addWidget(m_scroll);

  layout()->addWidget(new CustomScaffold(
      m_settings, {.body = m_body,
                   .appBar = new AdaptiveAppBar(
                       m_settings, {.title = title,
                                    .popTarget = settingsHubTarget(AppLocalizations::of(this))}),
                   .systemTitle = title}));
}

QWidget* RemindersSettingsPage::buildEmptyState() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* empty = new QWidget;
  empty->setObjectName("EmptyReminders");
  auto* column = new QVBoxLayout(empty);
  column->setContentsMargins(kEmptyInset, 0, kEmptyInset, 0);
  column->setSpacing(0);
  // This stretch and the one at the end share the spare height, which centres the block.
  column->addStretch();
  column->addWidget(new KitIcon(QStringLiteral("notifications_none"), kEmptyBellSize,
                                withOpacity(theme.colors.onSurface, 0.3)),
                    0, Qt::AlignHCenter);
  column->addSpacing(kEmptyBellGap);
  auto* title = new QLabel(texts.remindersEmptyTitle());
  title->setObjectName("EmptyTitle");
  title->setAlignment(Qt::AlignHCenter);
  title->setFont(theme.titleMedium.font(theme.fontFamily));
  column->addWidget(title);
  column->addSpacing(kEmptyTitleGap);
  auto* description = new QLabel(texts.remindersEmptyDescription());
  description->setObjectName("EmptyDescription");
  description->setAlignment(Qt::AlignHCenter);
  description->setWordWrap(true);
  description->setFont(theme.bodyMedium.font(theme.fontFamily));
  QPalette palette = description->palette();
  palette.setColor(QPalette::WindowText, withOpacity(theme.colors.onSurface, 0.6));
  description->setPalette(palette);
  column->addWidget(description);
  column->addStretch();
  return empty;
}

void RemindersSettingsPage::fillEntityMap() {
  m_entities.clear();
  if (!m_services.entities) return;
  // The temporary vector lives as long as the loop, so entities can be moved out of it. If two
  // share an id, emplace keeps the first.
  for (Entity& entity : m_services.entities()) {
    std::string id = entity.id();
    m_entities.emplace(std::move(id), std::move(entity));
  }
}

// Filters the reminders, reuses cards by id, makes missing ones, deletes the rest and lays the
// column out afresh. Reuse keeps a card's sky and focus across a publish. No timer calls this, so
// a card whose moment passes stays until the next publish or entity change.
void RemindersSettingsPage::redraw() {
  if (!m_body) return;
  // A page left open after a sign-out has nobody to show reminders for.
  const std::optional<Entity> user = m_services.user ? m_services.user() : std::nullopt;
  std::vector<Reminder> upcoming;
  if (user && m_services.reminders) {
    const std::int64_t at = now();
    for (Reminder& reminder : m_services.reminders())
      if (reminder.isUpcoming(at)) upcoming.push_back(std::move(reminder));
  }

  // A card that goes with the focus hands it to the one that takes its place.
  std::optional<std::size_t> focusedAt;
  for (std::size_t i = 0; i < m_order.size(); ++i)
    if (m_order[i]->hasFocus()) focusedAt = i;

  std::map<std::string, ReminderCard*> kept;
  std::vector<ReminderCard*> order;
  const ZonePtr local = m_services.localZone ? m_services.localZone() : deviceZone();
  // Without a user `upcoming` is empty, so `*user` is read only when it is set.
  for (const Reminder& reminder : upcoming) {
    std::optional<Entity> entity;
    if (reminder.entityId) {
      // An id the map lacks leaves `entity` empty, which the card shows as "Unknown". emplace
      // copy-constructs, since an Entity cannot be assigned.
      const auto found = m_entities.find(*reminder.entityId);
      if (found != m_entities.end()) entity.emplace(found->second);
    }
    // The callbacks copy the reminder, because they run after `upcoming` is gone.
    ReminderCard::Params params{
        .reminder = reminder,
        .entity = std::move(entity),
        .user = *user,
        .onEdit = [this, reminder] { edit(reminder); },
        .onDelete = [this, reminder] { startDetached(confirmCancel(reminder)); },
        .localZone = local,
        .nowMs = m_services.nowMs};
    ReminderCard* card = nullptr;
    if (const auto found = m_cards.find(reminder.id); found != m_cards.end()) {
      card = found->second;
      // Taking reused cards out leaves m_cards with those whose reminder is no longer listed.
      m_cards.erase(found);
      card->setParams(std::move(params));
    } else {
      card = new ReminderCard(std::move(params), m_settings, m_column->parentWidget());
    }
    kept.emplace(reminder.id, card);
    order.push_back(card);
  }
  // Asked before the deletion, since it reads the old card's id; until m_order is replaced, it
  // still points at the deleted cards.
  const bool focusGoes = focusedAt && !kept.contains(m_order[*focusedAt]->reminder().id);
  for (auto& [id, gone] : m_cards) delete gone;
  m_cards = std::move(kept);
  m_order = std::move(order);

  // Deleting an item leaves its card; the spacer and the stretch are made again.
  while (QLayoutItem* item = m_column->takeAt(0)) delete item;
  for (ReminderCard* card : m_order) m_column->addWidget(card);
  m_column->addSpacing(ThumbReachSpacer::heightOf());
  m_column->addStretch();
  m_body->setCurrentWidget(m_order.empty() ? m_empty : static_cast<QWidget*>(m_scroll));
  // With two cards and the focus on the second, the index is 1; once that card is gone, min(1, 0)
  // gives 0 and the first takes the focus. A focused card in the middle passes it to its
  // successor.
  if (focusGoes && !m_order.empty())
    m_order[std::min(*focusedAt, m_order.size() - 1)]->setFocus(Qt::OtherFocusReason);
}

void RemindersSettingsPage::edit(const Reminder& reminder) {
  if (!m_services.edit) return;
  const std::optional<Entity> user = m_services.user ? m_services.user() : std::nullopt;
  ZonePtr userZone = userZoneOf(user);
  // The system zone steps in when there is no user or the user's zone does not resolve.
  if (!userZone)
    userZone = m_services.systemZone ? m_services.systemZone() : getSystemTimezoneLocation();
  std::optional<Entity> entity;
  if (reminder.entityId) {
    const auto found = m_entities.find(*reminder.entityId);
    if (found != m_entities.end()) entity.emplace(found->second);
  }
  startDetached(m_services.edit(this, std::move(entity), std::move(userZone), reminder));
}

// Takes the reminder by value: a redraw may delete the card that asked, and its callback, while
// the sheet is open.
QCoro::Task<> RemindersSettingsPage::confirmCancel(Reminder reminder) {
  QPointer<RemindersSettingsPage> self(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  ConfirmationBottomSheet::Options options;
  options.title = texts.remindersDeleteConfirmTitle();
  options.message = texts.remindersDeleteConfirmMessage(QString::fromStdString(reminder.title));
  options.confirmLabel = texts.commonDeleteAction();
  QCoro::Task<bool> asking = ConfirmationBottomSheet::show(this, std::move(options));
  const bool confirmed = co_await std::move(asking);
  // After the wait `this` may be dead, so the page is reached through `self`, tested before use.
  // An answer that arrives while the page is hidden is dropped too.
  if (!confirmed || !self || !self->isVisible() || !self->m_services.cancelReminder) co_return;
  // The service's own task; the page may go while it runs.
  QCoro::Task<> cancelling = self->m_services.cancelReminder(reminder.id);
  co_await std::move(cancelling);
}

}  // namespace meridale
