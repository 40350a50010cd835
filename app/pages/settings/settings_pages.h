#pragma once

#include <functional>

#include "app/pages/settings/settings_page_services.h"

namespace meridale {

class Box;
class PageRegistry;
class ServiceLocator;

/// Registers the settings pages; `settings` is the open box "settings" and must outlive them.
/// `services` gives the running application's services when a page is built; none gives the
/// pages no services.
void registerSettingsPages(PageRegistry& registry, Box& settings,
                           std::function<SettingsPageServices()> services = {});

/// The services of the settings pages that `locator` holds, with the desktop's lifecycle,
/// package information, support address, slider tick and notification settings dialog. The
/// window, tray and sign-in hooks are left to the caller.
SettingsPageServices settingsPageServices(ServiceLocator& locator);

}  // namespace meridale
