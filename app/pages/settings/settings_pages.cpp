/*
 * Connects the settings pages to the router and gathers what they need from the running
 * application. Registration stores a factory under a page name, and the service bundle is asked
 * for when such a factory runs, not when it is registered. The second function fills a bundle from
 * a service locator: a service that is not registered leaves its members at their defaults, while
 * the other members come from process-wide helpers. The closures keep references to the settings
 * box and the locator, so both have to outlive the pages.
 */
#include "app/pages/settings/settings_pages.h"

#include <QPointer>

#include "app/pages/settings/about/about_page.h"
#include "app/pages/settings/about/vell_license_page.h"
#include "app/pages/settings/account/account_page.h"
#include "app/pages/settings/app_settings_page.h"
#include "app/pages/settings/appearance_settings_page.h"
#include "app/pages/settings/developer_settings_page.h"
#include "app/pages/settings/language_settings_page.h"
#include "app/pages/settings/reminders/reminders_settings_page.h"
#include "app/pages/settings/settings_page.h"
#include "app/pages/settings/timezone/timezone_settings_page.h"
#include "app/routing/page_registry.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/notifications/notifications_service.h"
#include "app/services/start_at_login/start_at_login.h"
#include "app/ui/reminders/notification_settings_dialog.h"
#include "app/utils/sfx_service.h"
#include "app/utils/wall_clock_environment.h"
#include "meridale_config.h"
#include "packages/tamsel/service_locator.h"
#include "platform/notifications/local_notifications.h"

namespace meridale {

void registerSettingsPages(PageRegistry& registry, Box& settings,
                           std::function<SettingsPageServices()> services) {
  registry.registerPage("AppearanceSettingsPage", [&settings](const RouterState&, const std::any&) {
    return new AppearanceSettingsPage(settings);
  });
  registry.registerPage("LanguageSettingsPage", [&settings](const RouterState&, const std::any&) {
    return new LanguageSettingsPage(settings);
  });
  // `services` is copied into this closure, and the closure into the factories below, so the
  // provider stays usable after this function returns. Calling an empty std::function would throw
  // std::bad_function_call; the test turns that case into a default bundle instead.
  const auto current = [services] { return services ? services() : SettingsPageServices{}; };
  registry.registerPage("SettingsPage", [&settings, current](const RouterState&, const std::any&) {
    return new SettingsPage(settings, current());
  });
  registry.registerPage("AppSettingsPage",
                        [&settings, current](const RouterState&, const std::any&) {
                          return new AppSettingsPage(settings, current());
                        });
  registry.registerPage("DeveloperSettingsPage",
                        [&settings, current](const RouterState&, const std::any&) {
                          return new DeveloperSettingsPage(settings, current());
                        });
  registry.registerPage("AboutPage", [&settings, current](const RouterState&, const std::any&) {
    return new AboutPage(settings, current());
  });
  registry.registerPage("VellLicensePage",
                        [&settings, current](const RouterState&, const std::any&) {
                          return new VellLicensePage(settings, current());
                        });
  registry.registerPage("TimezoneSettingsPage",
                        [&settings, current](const RouterState&, const std::any&) {
                          return new TimezoneSettingsPage(settings, current());
                        });
  registry.registerPage(
      "RemindersSettingsPage", [&settings, current](const RouterState&, const std::any&) {
        // `reminders` is itself a factory that needs the box. The bundle is kept in a local so
        // that the member tested is the member called; two calls of `current()` could give two
        // different bundles.
        const SettingsPageServices services = current();
        return new RemindersSettingsPage(
            settings, services.reminders ? services.reminders(settings) : RemindersPageServices{});
      });
  registry.registerPage("AccountPage", [&settings, current](const RouterState&, const std::any&) {
    const SettingsPageServices services = current();
    return new AccountPage(settings, {.auth = services.auth,
                                      .appManager = services.appManager,
                                      .lifecycle = services.lifecycle,
                                      .deleteAccount = services.deleteAccount});
  });
}

SettingsPageServices settingsPageServices(ServiceLocator& locator) {
  SettingsPageServices services;
  if (locator.isRegistered<AppManager>()) services.appManager = &locator.get<AppManager>();
  if (locator.isRegistered<NotificationsService>()) {
    // Resetting the app disposes the service while a settings page may still be alive and
    // ask again when the window is activated.
    const QPointer<NotificationsService> notifications = &locator.get<NotificationsService>();
    // Captures belong to the closure object, not to the coroutine frame, so `notifications` is
    // read before the first suspension and not after it. Once the service is gone the QPointer is
    // null and the caller gets default settings.
    services.notificationSettings =
        [notifications]() -> QCoro::Task<MessagingNotificationSettings> {
      if (!notifications) co_return MessagingNotificationSettings{};
      co_return co_await notifications->messaging().getNotificationSettings();
    };
    services.requestPermission = [notifications](QWidget* context) -> QCoro::Task<> {
      if (!notifications) co_return;
      co_await notifications->requestPermission(context);
    };
  }
  if (locator.isRegistered<StartAtLogin>()) {
    // A plain pointer, unlike the one above: both closures need the registered StartAtLogin to
    // live as long as they can be called.
    StartAtLogin* startAtLogin = &locator.get<StartAtLogin>();
    services.startsAtLogin = [startAtLogin] { return startAtLogin->isOn(); };
    services.setStartsAtLogin = [startAtLogin](bool on) { return startAtLogin->set(on); };
  }
  // `forThisThread()` is evaluated when the callback runs, so it belongs to the thread that opens
  // the dialog and not to the one that assembles the bundle.
  services.openAppSettings = [](QWidget* context) {
    return NotificationSettingsDialog::show(context, LocalNotifications::forThisThread());
  };
  services.lifecycle = WallClockEnvironment::qtDefault().lifecycle;
  services.playTick = [](double volume) { SfxService::instance().playTick(volume); };
  services.packageInfo = []() -> QCoro::Task<PackageInfo> { co_return PackageInfo::current(); };
  services.supportEmail = deploymentSetting("MERIDALE_SUPPORT_EMAIL", MERIDALE_SUPPORT_EMAIL);
  // The value is available at once; the coroutine only gives it the task type the member expects
  // and finishes without suspending.
  services.deviceInfo = []() -> QCoro::Task<nlohmann::ordered_json> {
    co_return NotificationsService::getDeviceInfo();
  };
  // Nothing is built here. The reminders page's factory calls this with its own box, and the
  // locator is then looked at afresh, so it must still be alive at that time.
  services.reminders = [&locator](Box& settings) {
    return remindersPageServices(locator, settings);
  };
  return services;
}

}  // namespace meridale
