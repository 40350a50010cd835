/*
 * Connects three page names to builders that create the changelog pages. The builders capture
 * settings and documents by reference, so both must outlive them. The detail and edit builders
 * also take a version from the route argument.
 */
#include "app/pages/settings/changelog/changelog_pages.h"

#include "app/pages/settings/changelog/changelog_detail_view.h"
#include "app/pages/settings/changelog/changelog_edit_page.h"
#include "app/pages/settings/changelog/changelogs_page.h"
#include "app/routing/page_registry.h"
#include "app/routing/route_arguments.h"

namespace meridale {

namespace {

// The pointer form of any_cast gives null for an empty argument or one of another type instead of
// throwing, so both count as no version.
std::optional<std::string> changelogVersionOf(const std::any& argument) {
  const auto* args = std::any_cast<ChangelogPageArgs>(&argument);
  return args ? args->version : std::nullopt;
}

}  // namespace

void registerChangelogPages(PageRegistry& registry, Box& settings, DocumentStore& documents) {
  registry.registerPage("ChangelogsPage",
                        [&settings, &documents](const RouterState&, const std::any&) {
                          return new ChangelogsPage(settings, documents);
                        });
  registry.registerPage(
      "ChangelogDetailView", [&settings, &documents](const RouterState&, const std::any& argument) {
        return new ChangelogDetailView(settings, documents,
                                       changelogVersionOf(argument).value_or(std::string()));
      });
  registry.registerPage(
      "ChangelogEditPage", [&settings, &documents](const RouterState&, const std::any& argument) {
        return new ChangelogEditPage(settings, documents, changelogVersionOf(argument));
      });
}

}  // namespace meridale
