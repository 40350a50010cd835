/*
 * Checks how the app's route tree turns a location into a stack of pages with names, transitions
 * and arguments. The table test strips the guards from the config, so matching alone decides the
 * result. The other tests keep the guards and supply guard values that let their locations
 * through. Arguments are read from the last page of a resolution, while the live stack is
 * inspected through the router's pages and by popping them one at a time.
 */
#include <gtest/gtest.h>

#include "app/routing/app_routes.h"
#include "app/routing/route_location.h"
#include "app/routing/router.h"
#include "app/routing/tests/guard_states.h"

namespace meridale {
namespace {

// One row of the table: a location and what the last page of its resolution must look like.
struct MatchCase {
  const char* location;
  const char* page;
  const char* name;  // the page's name: the route's name, else its own path
  PageTransitionKind transition;
  int depth;  // pages a go shows: the route and its parents
};

constexpr auto kStandard = PageTransitionKind::standard;
constexpr auto kZoom = PageTransitionKind::zoom;

// Names are compared as written, so the slash matters: "about" has none while its child
// "/licenses" has one. Depth follows the nesting of routes, not the number of segments:
// "/entity/e1" is one page, and "/entity/e1/edit" is two because the details page lies below.
const MatchCase kMatches[] = {
    {"/internet-required", "InternetRequiredPage", "/internet-required", kZoom, 1},
    {"/welcome", "WelcomePage", "/welcome", kZoom, 1},
    {"/setup", "SetupPage", "/setup", kZoom, 1},
    {"/demo", "DemoPage", "/demo", kZoom, 1},
    {"/accessibility", "SystemTrayPage", "/accessibility", kZoom, 1},
    {"/sign-in", "SignInPage", "/sign-in", kZoom, 1},
    {"/skip-registration", "SkipRegistrationPage", "/skip-registration", kZoom, 1},
    {"/verify-email", "VerifyEmailPage", "/verify-email", kZoom, 1},
    {"/migrate", "MigrationPage", "/migrate", kZoom, 1},
    {"/home", "HomePageWrapper", "/home", kStandard, 1},
    {"/create", "AddEntityPageWrapper", "/create", kStandard, 1},
    {"/entity/e1", "EntityDetailsPage", "/entity", kStandard, 1},
    {"/entity/e1/edit", "EditEntityPage", "/edit", kStandard, 2},
    {"/settings", "SettingsPage", "/settings", kStandard, 1},
    {"/settings/account", "AccountPage", "account", kStandard, 2},
    {"/settings/developer", "DeveloperSettingsPage", "developer", kStandard, 2},
    {"/settings/appearance", "AppearanceSettingsPage", "appearance", kStandard, 2},
    {"/settings/language", "LanguageSettingsPage", "language", kStandard, 2},
    {"/settings/timezone", "TimezoneSettingsPage", "timezone", kStandard, 2},
    {"/settings/app", "AppSettingsPage", "app", kStandard, 2},
    {"/settings/reminders", "RemindersSettingsPage", "reminders", kStandard, 2},
    {"/settings/changelogs", "ChangelogsPage", "/changelogs", kStandard, 2},
    {"/settings/changelogs/2.1.0", "ChangelogDetailView", "/details", kStandard, 3},
    {"/settings/about", "AboutPage", "about", kStandard, 2},
    {"/settings/about/licenses", "VellLicensePage", "/licenses", kStandard, 3},
    {"/forgot-password", "VellForgotPasswordPage", "/forgot-password", kZoom, 1},
    {"/buttons-storyboard", "ButtonsStoryboard", "/buttons-storyboard", kStandard, 1},
    {"/branding-storyboard", "WelcomePage", "/branding-storyboard", kStandard, 1},
};

// A debug user who finished onboarding, for the main shell's pages.
RouteGuardValues everywhere() {
  // Being onboarded is not enough for the developer pages: their guards send a user without
  // debugUser to "/home".
  RouteGuardValues values = test::onboardedUser();
  values.debugUser = true;
  return values;
}

// Empties the guards in place and recurses into the children. Clearing the top routes alone would
// leave nested pages such as "/settings/developer" guarded.
void dropGuards(std::vector<RouteDefinition>& routes) {
  for (RouteDefinition& route : routes) {
    route.redirect = {};
    dropGuards(route.children);
  }
}

// The app's route tree without its guards: matching alone.
RouterConfig unguarded(QString location) {
  RouterConfig config = appRouterConfig(std::move(location), everywhere);
  // Guards sit at three levels: the whole router, a shell and a route. All three have to go, or a
  // row such as "/setup" would end on "/home" for this onboarded user.
  config.topLevelRedirect = {};
  for (ShellDefinition& shell : config.shells) {
    shell.redirect = {};
    dropGuards(shell.routes);
  }
  return config;
}

TEST(RouteMatchingTest, EveryLocationReachesItsPageNameAndTransition) {
  Router router(unguarded("/home"));
  for (const MatchCase& c : kMatches) {
    const RouteResolution resolution = router.resolve(c.location);
    // A fatal check, so the first location that matches nothing ends the test before its pages are
    // read.
    ASSERT_FALSE(resolution.notFound) << c.location;
    EXPECT_EQ(resolution.location, c.location);
    // The depths in the table are at least 1, so passing this check also means that back() below
    // has an element.
    ASSERT_EQ(static_cast<int>(resolution.pages.size()), c.depth) << c.location;
    const RouterPage& page = resolution.pages.back();
    EXPECT_EQ(page.page, c.page) << c.location;
    EXPECT_EQ(page.setup.name, c.name) << c.location;
    EXPECT_EQ(page.setup.transition, c.transition) << c.location;
    EXPECT_EQ(page.setup.forwardMs, c.transition == kZoom ? 300 : kStandardTransitionMs);
    // Shell 0 holds the zooming pages except "/forgot-password", which zooms but belongs to
    // another shell. "/welcome" gives true on both sides, "/home" and "/forgot-password" give
    // false on both.
    const bool onboarding = page.shell == 0;
    EXPECT_EQ(onboarding, c.transition == kZoom && QString(c.location) != "/forgot-password")
        << c.location;
  }
}

TEST(RouteMatchingTest, ChildPathsJoinWithOneSlashAndParentsStayBelow) {
  // The three joins cover a child without a slash, a child with one and a parent that ends in one.
  // A parameter such as ":version" is joined unchanged.
  EXPECT_EQ(joinRoutePath("/settings", "about"), "/settings/about");
  EXPECT_EQ(joinRoutePath("/settings/about", "/licenses"), "/settings/about/licenses");
  EXPECT_EQ(joinRoutePath("/settings/changelogs/", ":version"), "/settings/changelogs/:version");

  // Starting on a nested location builds the whole stack at once, lowest page first, without
  // visiting the parents.
  Router router(appRouterConfig("/settings/about/licenses", everywhere));
  std::vector<QString> keys, pages;
  for (const RouterPage* page : router.pages()) {
    keys.push_back(page->setup.key);
    pages.push_back(page->page);
  }
  EXPECT_EQ(keys,
            (std::vector<QString>{"/settings", "/settings/about", "/settings/about/licenses"}));
  EXPECT_EQ(pages, (std::vector<QString>{"SettingsPage", "AboutPage", "VellLicensePage"}));
  // Popping a page reached directly shows the one below at its own location.
  router.pop();
  EXPECT_EQ(router.currentLocation(), "/settings/about");
  router.pop();
  EXPECT_EQ(router.currentLocation(), "/settings");
  // A name gives the full location with the parents' paths in front, even though the route is
  // called just "/licenses". Parameter values are percent-encoded, so the space in "2.0 beta"
  // becomes "%20".
  EXPECT_EQ(router.namedLocation("/licenses"), "/settings/about/licenses");
  EXPECT_EQ(router.namedLocation("/details", {{"version", "2.0 beta"}}),
            "/settings/changelogs/2.0%20beta");
  // A missing path parameter and an unknown name are both reported as std::invalid_argument.
  EXPECT_THROW(router.namedLocation("/details"), std::invalid_argument);
  EXPECT_THROW(router.namedLocation("nothing"), std::invalid_argument);
}

TEST(RouteMatchingTest, EntityPagesTakeTheirArgumentsFromTheExtraOrThePath) {
  Router router(appRouterConfig("/home", everywhere));
  EntityPageArgs given{.id = "e1", .openLocationSearch = true, .isOwnEntity = true};
  for (const char* location : {"/entity/e1", "/entity/e1/edit"}) {
    // An extra of the right type reaches the page unchanged, so flags that the path cannot express
    // survive.
    const auto passed =
        std::any_cast<EntityPageArgs>(router.resolve(location, given).pages.back().argument);
    EXPECT_TRUE(passed.openLocationSearch && passed.isOwnEntity) << location;

    // An extra of another type is ignored and the arguments are built from the path: the id is
    // "e1", there is no entity and both flags are false.
    const auto built = std::any_cast<EntityPageArgs>(
        router.resolve(location, QString("not args")).pages.back().argument);
    EXPECT_EQ(built.id, "e1");
    EXPECT_FALSE(built.entity.has_value());
    EXPECT_FALSE(built.openLocationSearch || built.isOwnEntity);
  }

  // A query parameter replaces the path parameter of the same name among the page's arguments.
  const RouterPage page = router.resolve("/entity/e1?id=x&tab=2").pages.back();
  // The query's "x" wins in the merged arguments, but the path parameters and the id given to the
  // page stay "e1", so a query cannot switch the entity that is opened.
  EXPECT_EQ(page.setup.arguments, (QMap<QString, QString>{{"id", "x"}, {"tab", "2"}}));
  EXPECT_EQ(page.state.pathParameters.value("id"), "e1");
  EXPECT_EQ(std::any_cast<EntityPageArgs>(page.argument).id, "e1");
  // Encoded segments are decoded once.
  EXPECT_EQ(std::any_cast<EntityPageArgs>(router.resolve("/entity/a%2Fb").pages.back().argument).id,
            "a/b");
}

TEST(RouteMatchingTest, OtherPagesReadTheirArgumentRules) {
  Router router(appRouterConfig("/home", everywhere));
  // Returns the argument by value, because the resolution it is taken from is a temporary.
  const auto argumentOf = [&](const char* location, std::any extra = {}) {
    return router.resolve(location, std::move(extra)).pages.back().argument;
  };
  EXPECT_EQ(std::any_cast<ChangelogPageArgs>(argumentOf("/settings/changelogs/2.1.0")).version,
            "2.1.0");
  EXPECT_EQ(std::any_cast<AddEntityPageArgs>(argumentOf("/create", QString("Ana"))).initialText,
            "Ana");
  // An extra that is not text leaves the initial text unset instead of failing.
  EXPECT_FALSE(std::any_cast<AddEntityPageArgs>(argumentOf("/create", 3)).initialText);
  EXPECT_TRUE(
      std::any_cast<SystemTrayPageArgs>(argumentOf("/accessibility?onboarding=true")).onboarding);
  // The flag is set by the text "true"; "1" does not count.
  EXPECT_FALSE(
      std::any_cast<SystemTrayPageArgs>(argumentOf("/accessibility?onboarding=1")).onboarding);

  struct SignInCase {
    std::any extra;
    bool linking, flag;
  };
  // Either string type may carry "linking". A bool goes to flag instead, and any other text sets
  // neither.
  const SignInCase signIns[] = {{QString("linking"), true, false},
                                {std::string("linking"), true, false},
                                {true, false, true},
                                {false, false, false},
                                {QString("other"), false, false}};
  RouteGuardValues signedOut = test::signedOut();
  // The user must be signed out here: an onboarded one would be redirected to "/home" for most of
  // these extras, and the cast to SignInPageArgs would throw.
  Router onboarding(appRouterConfig("/welcome", [&] { return signedOut; }));
  for (const SignInCase& c : signIns) {
    const auto args = std::any_cast<SignInPageArgs>(
        onboarding.resolve("/sign-in", c.extra).pages.back().argument);
    EXPECT_EQ(args.linking, c.linking);
    EXPECT_EQ(args.flag, c.flag);
  }
}

}  // namespace
}  // namespace meridale
