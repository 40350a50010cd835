#include "app/pages/settings/settings_pages.h"

#include "app/pages/settings/appearance_settings_page.h"
#include "app/pages/settings/language_settings_page.h"
#include "app/routing/page_registry.h"

namespace meridale {

void registerSettingsPages(PageRegistry& registry, Box& settings) {
  registry.registerPage("AppearanceSettingsPage", [&settings](const RouterState&, const std::any&) {
    return new AppearanceSettingsPage(settings);
  });
  registry.registerPage("LanguageSettingsPage", [&settings](const RouterState&, const std::any&) {
    return new LanguageSettingsPage(settings);
  });
}

}  // namespace meridale
