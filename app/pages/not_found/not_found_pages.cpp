/*
 * Gives the page registry two builders by name, each making a new widget over one settings box,
 * which they hold by reference, so the box must outlive them.
 */
#include "app/pages/not_found/not_found_pages.h"

#include <functional>

#include "app/pages/not_found/buttons_storyboard.h"
#include "app/pages/not_found/not_found_page.h"
#include "app/routing/page_registry.h"
#include "app/routing/router.h"

namespace meridale {

void registerNotFoundPages(PageRegistry& registry, Box& settings) {
  registry.registerPage(Router::kNotFoundPage,
                        [&settings](const RouterState&, const std::any& argument) -> QWidget* {
                          // The pointer form of `any_cast` gives null for another type instead of
                          // throwing; the page then gets an empty action.
                          const auto* action = std::any_cast<std::function<void()>>(&argument);
                          return new NotFoundPage(settings, action ? *action : nullptr);
                        });
  registry.registerPage("ButtonsStoryboard", [&settings](const RouterState&, const std::any&) {
    return new ButtonsStoryboard(settings);
  });
}

}  // namespace meridale
