/*
 * Checks where the guards send different users. The table test builds a router for each case and
 * compares the final location, so a chain of redirects counts as one result. The remaining tests
 * cover the debug flag, the log entry of a redirect, the not-found page, the redirect limit and
 * the order in which guards run. Guard values reach a router through a callback, and some tests
 * point it at a local variable that they change between calls.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/tests/guard_states.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

using test::onboardedUser;
using test::onboardingUser;
using test::signedOut;

// One user and one request. The state is a function because the router asks for the guard values
// itself. The extra travels with the location and can change the outcome: with "linking" an
// onboarded user stays on "/sign-in", without it the same user goes to "/home".
struct RedirectCase {
  const char* name;
  std::function<RouteGuardValues()> state;
  const char* location;
  std::any extra;
  const char* expected;
};

// Changes its own copy and returns it, so a case can differ from a preset in one field. For
// example, onboardedUser() with hasAccount set to false is a session without an account, which
// ends on "/welcome".
RouteGuardValues with(RouteGuardValues values, std::function<void(RouteGuardValues&)> change) {
  change(values);
  return values;
}

// Where each location ends for each kind of user, after all redirects.
const RedirectCase kCases[] = {
    {"RootGoesHome", [] { return onboardedUser(); }, "/", {}, "/home"},
    {"RootThenSignInWhenSignedOut", signedOut, "/", {}, "/sign-in"},
    {"NotOnboardedUnauthenticated", signedOut, "/settings", {}, "/sign-in"},
    {"NotOnboardedUnverifiedAccount",
     [] { return onboardingUser(true, false, false); },
     "/home",
     {},
     "/verify-email"},
    {"NotOnboardedVerifiedAccount",
     [] { return onboardingUser(true, false, true); },
     "/home",
     {},
     "/setup"},
    {"NotOnboardedAnonymousAccount",
     [] { return onboardingUser(true, true, false); },
     "/home",
     {},
     "/setup"},
    {"NotOnboardedAnonymousNoAccount",
     [] { return onboardingUser(false, true, false); },
     "/home",
     {},
     "/setup"},
    {"NotOnboardedNoAccount",
     [] { return onboardingUser(false, false, true); },
     "/home",
     {},
     "/sign-in"},
    {"OnboardedUnverifiedFromHome",
     [] { return onboardedUser(false, false); },
     "/home",
     {},
     "/verify-email"},
    {"OnboardedUnverifiedFromEntityEdit",
     [] { return onboardedUser(false, false); },
     "/entity/e1/edit",
     {},
     "/verify-email"},
    {"OnboardedUnverifiedFromLicenses",
     [] { return onboardedUser(false, false); },
     "/settings/about/licenses",
     {},
     "/verify-email"},
    {"OnboardedUnverifiedKeepsForgotPassword",
     [] { return onboardedUser(false, false); },
     "/forgot-password",
     {},
     "/forgot-password"},
    {"OnboardedUnverifiedKeepsVerifyEmail",
     [] { return onboardedUser(false, false); },
     "/verify-email",
     {},
     "/verify-email"},
    {"AnonymousOnboardedStaysHome",
     [] { return onboardedUser(true, false); },
     "/home",
     {},
     "/home"},
    {"AnonymousOnboardedLeavesVerifyEmail",
     [] { return onboardedUser(true, false); },
     "/verify-email",
     {},
     "/home"},
    {"VerifiedLeavesVerifyEmail", [] { return onboardedUser(); }, "/verify-email", {}, "/home"},
    {"NoCurrentUserLeavesVerifyEmailForSignIn",
     [] { return signedOut(); },
     "/verify-email",
     {},
     "/sign-in"},
    {"SessionWithoutAccountGoesToWelcome",
     [] { return with(onboardedUser(), [](auto& v) { v.hasAccount = false; }); },
     "/home",
     {},
     "/welcome"},
    {"DemoPending",
     [] { return with(onboardedUser(), [](auto& v) { v.onboardingDemoPending = true; }); },
     "/settings",
     {},
     "/demo"},
    {"DemoWithoutUserGoesToSetup",
     [] { return onboardingUser(true, true, false); },
     "/demo",
     {},
     "/setup"},
    {"SetupWhenOnboardedGoesHome", [] { return onboardedUser(); }, "/setup", {}, "/home"},
    {"SignInOnboardedGoesHome", [] { return onboardedUser(); }, "/sign-in", {}, "/home"},
    {"SignInLinkingStays", [] { return onboardedUser(); }, "/sign-in", QString("linking"),
     "/sign-in"},
    {"SignInAccountWithoutUserGoesToSetup",
     [] { return onboardingUser(true, false, true); },
     "/sign-in",
     {},
     "/setup"},
    {"SignInUnverifiedAccountGoesToVerifyEmail",
     [] { return onboardingUser(true, false, false); },
     "/sign-in",
     {},
     "/verify-email"},
    {"SignInAnonymousStays", [] { return onboardedUser(true, false); }, "/sign-in", {}, "/sign-in"},
    {"SignInSignedOutStays", signedOut, "/sign-in", {}, "/sign-in"},
    {"AccessibilityFollowsOnboardingGuard",
     signedOut,
     "/accessibility?onboarding=true",
     {},
     "/sign-in"},
    {"BlankEntityGoesHome", [] { return onboardedUser(); }, "/entity/%20", {}, "/home"},
    {"EntityStays", [] { return onboardedUser(); }, "/entity/e1", {}, "/entity/e1"},
    {"LinkGoesHome", [] { return onboardedUser(); }, "/link", {}, "/home"},
    {"InternetRequiredSignedInGoesHome",
     [] { return onboardedUser(); },
     "/internet-required",
     {},
     "/home"},
    {"InternetRequiredUnreachableStays",
     [] { return with(onboardedUser(), [](auto& v) { v.serverUnreachableAtStart = true; }); },
     "/internet-required",
     {},
     "/internet-required"},
    {"InternetRequiredConfigsKnownGoesToWelcome",
     [] { return with(signedOut(), [](auto& v) { v.hasServerConfigs = true; }); },
     "/internet-required",
     {},
     "/welcome"},
    {"InternetRequiredNothingKnownStays",
     signedOut,
     "/internet-required",
     {},
     "/internet-required"},
    {"ChangelogEditorGoesToList",
     [] { return onboardedUser(); },
     "/settings/changelogs/1.2/edit",
     {},
     "/settings/changelogs"},
    {"ChangelogCreatorGoesToList",
     [] { return onboardedUser(); },
     "/settings/create-changelog",
     {},
     "/settings/changelogs"},
};

// Holds no state of its own; GoogleTest creates a new instance for each case.
class RouteRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RouteRedirectTest, EndsWhereTheGuardsSendIt) {
  const RedirectCase& c = GetParam();
  // The start location is the same for all cases and is not what is checked: resolve gets the
  // case's own location and extra.
  Router router(appRouterConfig("/welcome", c.state));
  const RouteResolution resolution = router.resolve(c.location, c.extra);
  // Guards that keep redirecting to one another end on the not-found page, so a loop in the app's
  // guards would fail here too.
  EXPECT_FALSE(resolution.notFound);
  // This is the location after the last redirect, not the first hop: "/" ends on "/sign-in" for a
  // signed-out user.
  EXPECT_EQ(resolution.location, c.expected);
}

// The case name becomes the last part of the test's name. GoogleTest requires these names to be
// unique and made of letters, digits and underscores, so a new row must not use spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, RouteRedirectTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the debug flag the expected end is "/home" for all rows, so just the other outcome is
// stored.
struct DeveloperCase {
  const char* location;
  const char* landing;  // where a debug user lands
};

TEST(RouteRedirectTest, DeveloperRoutesNeedTheDebugUserFlag) {
  const DeveloperCase cases[] = {{"/settings/developer", "/settings/developer"},
                                 {"/buttons-storyboard", "/buttons-storyboard"},
                                 {"/branding-storyboard", "/branding-storyboard"},
                                 {"/migrate", "/migrate"},
                                 {"/skip-registration", "/skip-registration"}};
  // The user is fully onboarded, so debugUser is the one thing that decides between the two
  // results.
  RouteGuardValues values = onboardedUser();
  // The lambda captures values by reference, so the changes in the loop reach this same router at
  // its next resolve.
  Router router(appRouterConfig("/home", [&] { return values; }));
  for (const DeveloperCase& c : cases) {
    // Must be reset at the start of a turn, because the turn before left it true.
    values.debugUser = false;
    EXPECT_EQ(router.resolve(c.location).location, "/home") << c.location;
    values.debugUser = true;
    EXPECT_EQ(router.resolve(c.location).location, c.landing) << c.location;
  }
}

TEST(RouteRedirectTest, LinkLogsWhyItGoesHome) {
  test::LogCapture log;
  Router router(appRouterConfig("/home", [] { return onboardedUser(); }));
  router.go("/link");
  EXPECT_EQ(router.currentLocation(), "/home");
  // Searches all entries, so other messages logged during the navigation do not disturb the test.
  const auto found = std::find_if(log.entries.begin(), log.entries.end(), [](const LogEntry& e) {
    return e.message == "App check deep link detected. Redirecting to home.";
  });
  // Has to be fatal: found is dereferenced right below.
  ASSERT_NE(found, log.entries.end());
  EXPECT_EQ(found->level, LogLevel::info);
  ASSERT_NE(found->logMessage(), nullptr);
  // The logged location is the one that matched, "/link", not the one the user ends on.
  EXPECT_EQ(found->logMessage()->data, (nlohmann::ordered_json{{"matchedLocation", "/link"}}));
}

TEST(RouteRedirectTest, UnknownLocationsAndRedirectLoopsEndOnTheNotFoundPage) {
  Router app(appRouterConfig("/home", [] { return onboardedUser(); }));
  // Four ways to miss: an unknown path, an entity path without its id, one segment too many, and a
  // capital letter, since matching is case-sensitive.
  for (const char* location : {"/nowhere", "/entity", "/settings/about/licenses/x", "/Home"}) {
    const RouteResolution resolution = app.resolve(location);
    EXPECT_TRUE(resolution.notFound) << location;
    // The not-found page stands alone. Even "/settings/about/licenses/x", whose beginning matches,
    // gets no parent pages below it.
    ASSERT_EQ(resolution.pages.size(), 1u);
    EXPECT_EQ(resolution.pages.front().page, Router::kNotFoundPage);
  }

  // A → B → A … : the sixth redirect in a row gives up.
  int guardRuns = 0;
  // Makes a guard that counts its run and redirects to the given location. The target is captured
  // by value, because bounce has returned long before the guard runs.
  const auto bounce = [&](const char* to) {
    return [&guardRuns, to](const RouterState&, const RouteGuardValues&) {
      ++guardRuns;
      return std::optional<QString>(to);
    };
  };
  RouterConfig loop{.initialLocation = "/a",
                    .shells = {{.key = "main",
                                .routes = {{.path = "/a", .page = "A", .redirect = bounce("/b")},
                                           {.path = "/b", .page = "B", .redirect = bounce("/a")},
                                           {.path = "/c", .page = "C"}}}}};
  // The constructor already resolves the initial location, so the loop has run its full length
  // after this line.
  Router looping(std::move(loop));
  EXPECT_EQ(looping.currentPage().page, Router::kNotFoundPage);
  // The runs go a, b, a, b, a, b: the guard of "/b" asks for the sixth redirect and the router
  // stops there.
  EXPECT_EQ(guardRuns, 6);
  // The count starts afresh with a new resolve, and the route without a guard is still reachable.
  EXPECT_EQ(looping.resolve("/c").redirects, 0);
}

TEST(RouteRedirectTest, GuardsRunOutermostFirstAndReadTheLiveValues) {
  std::vector<QString> order;
  RouteGuardValues values;
  // Makes a guard that records its label and returns an empty optional, which means no redirect,
  // so the next guard inwards gets its turn.
  const auto note = [&](QString who) {
    return [&order, who](const RouterState&, const RouteGuardValues&) {
      order.push_back(who);
      return std::optional<QString>();
    };
  };
  RouterConfig config{
      .initialLocation = "/p",
      .topLevelRedirect = note("top"),
      .shells =
          {{.key = "main",
            .redirect = note("shell"),
            .routes = {{.path = "/p",
                        .page = "P",
                        .redirect = note("parent"),
                        .children = {{.path = "c", .page = "C", .redirect = note("child")}}}}}},
      .guardValues = [&] { return values; }};
  Router router(std::move(config));
  // Building the router ran the guards for "/p" already. Without this the list would start with
  // those entries.
  order.clear();
  router.go("/p/c");
  EXPECT_EQ(order, (std::vector<QString>{"top", "shell", "parent", "child"}));

  // A refresh runs the guards again on what the services say now.
  Router app(appRouterConfig("/internet-required", [&] { return values; }));
  // Changing the values does not move the router by itself; it looks at them again in the refresh
  // below.
  values = onboardedUser();
  // This flag keeps a signed-in user on "/internet-required". Once it is cleared, the next refresh
  // lets the same user go to "/home".
  values.serverUnreachableAtStart = true;
  app.refresh();
  EXPECT_EQ(app.currentLocation(), "/internet-required");
  values.serverUnreachableAtStart = false;  // the store's first results arrived
  app.refresh();
  EXPECT_EQ(app.currentLocation(), "/home");
}

}  // namespace
}  // namespace meridale
