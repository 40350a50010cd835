#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/error_screen_variants.h"
#include "app/routing/route_arguments.h"
#include "app/ui/time_controls/reminder_interfaces.h"
#include "app/utils/wall_clock_state_mixin.h"
#include "packages/core/account.h"
#include "packages/core/entity.h"

namespace meridale {

class AccountStream;
class AppManager;
class Box;
class EffectiveTimeControlsProvider;
class EntityDetailsView;
class EntityStream;
class ErrorScreen;
class LoadingScreen;
class PageRegistry;
class ServiceLocator;
class SetReminderLauncher;
class WidgetObserver;

/// What the details page needs from outside; `entityDetailsServices` fills it from the app.
struct EntityDetailsServices {
  QPointer<AppManager> appManager;
  /// The open "settings" box.
  Box* settings = nullptr;
  /// What the time panel's "Set Reminder" opens.
  ReminderServices reminders;
  /// Owns the permission and the sheet that `reminders` points at.
  std::shared_ptr<SetReminderLauncher> reminderSheets;
  /// Refreshes the home widgets with a label for the logs; empty only logs.
  std::function<QCoro::Task<>(std::string label)> refreshHomeWidgets;
  /// The error view's title and message; none draws them at random.
  std::optional<ErrorScreenVariants> errorVariants;
};

/// The page of one entity under its sky: its card, its information tiles and the share, edit
/// and delete actions. It loads the entity when the route carried none, then follows the
/// entity's document and the account live, and rebuilds every minute. The user's own entity
/// (its id is the signed-in user's) is shown read-only with share alone.
class EntityDetailsPage : public QWidget, public WallClockStateMixin {
  Q_OBJECT
 public:
  enum class State { loading, failed, shown };

  EntityDetailsPage(EntityPageArgs args, EntityDetailsServices services, QWidget* parent = nullptr);
  ~EntityDetailsPage() override;

  State state() const;
  const EntityPageArgs& args() const { return m_args; }
  /// The entity is the signed-in user's own.
  bool isOwnEntity() const;
  const std::optional<Entity>& entity() const { return m_entity; }
  const std::optional<Account>& account() const { return m_account; }
  /// The signed-in user's zone; null while nobody is signed in.
  ZonePtr myLocation() const;
  /// The entity's name, else its location's; empty without an entity.
  QString displayTitle() const;
  /// The account's tags of the entity in list order; empty without an account or entry.
  TextSet tags() const;
  Box& settings() const { return *m_services.settings; }
  const EntityDetailsServices& services() const { return m_services; }

  /// Loads the entity; does nothing while a load runs. Also the error view's retry.
  QCoro::Task<> fetchEntity();
  /// Opens the share sheet of the entity.
  void share();
  /// Pushes the edit page of the entity.
  void edit();
  /// Asks for confirmation, then deletes the entity and goes home; a refused delete stays.
  QCoro::Task<> onDelete();

  /// The view of each state; null while another state shows.
  LoadingScreen* loadingScreen() const;
  ErrorScreen* errorScreen() const;
  EntityDetailsView* content() const;
  EffectiveTimeControlsProvider* provider() const;

 protected:
  void wallClockChanged() override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> init();
  void ready();
  void logAnalytics();
  void rebuild();
  void clearShown();
  void goHome();
  void leaveWhenDeletedElsewhere();

  EntityPageArgs m_args;
  EntityDetailsServices m_services;
  std::optional<Entity> m_entity;
  std::optional<Account> m_account;
  bool m_isLoading = false;
  // The load failed: the error view shows until a retry loads the entity.
  bool m_loadFailed = false;
  bool m_mounted = false;
  bool m_deleting = false;
  bool m_wasListed = false;
  std::unique_ptr<EntityStream> m_entityStream;
  std::unique_ptr<AccountStream> m_accountStream;
  WidgetObserver* m_entitiesObserver = nullptr;
  QPointer<LoadingScreen> m_loading;
  QPointer<ErrorScreen> m_error;
  QPointer<EffectiveTimeControlsProvider> m_provider;
  QPointer<EntityDetailsView> m_view;
};

/// The details page's services as the app has them in `locator`, read when the page is built.
EntityDetailsServices entityDetailsServices(ServiceLocator& locator, Box& settings);

/// Registers "EntityDetailsPage", built with the services `services` gives at that moment.
void registerEntityDetailsPage(PageRegistry& registry,
                               std::function<EntityDetailsServices()> services);

}  // namespace meridale
