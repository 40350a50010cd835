/*
 * Lays out the app's pages as data: two shells of routes, each route with a page, a transition
 * and, where needed, a guard and an argument rule, handed to the router in one RouterConfig. A
 * guard judges by the navigation and the RouteGuardValues alone and answers with another location,
 * or with nothing to stay. Guards lead on to each other: the main shell sends a user who is not
 * ready to an onboarding page, and several of those pages have guards that lead back to "/home".
 * Check a changed guard against those of the pages it points to, or the redirects can run in a
 * circle.
 */
#include "app/routing/app_routes.h"

#include "app/routing/route_location.h"
#include "app/routing/router.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLinkLocation = "/link";
constexpr const char* kOnboardingShell = "onboarding";
constexpr const char* kMainShell = "main";
constexpr const char* kForgotPasswordSegment = "forgot-password";
constexpr const char* kResetPasswordSegment = "reset-password";

using Redirect = std::optional<QString>;

// False without a current user, so a false answer does not mean that an address is verified.
bool needsVerification(const RouteGuardValues& values) {
  return values.currentUser && !values.currentUser->emailVerified;
}

// The extra as a text, whichever string type the caller used.
std::optional<QString> textExtra(const std::any& extra) {
  // The pointer form of any_cast gives null on another type instead of throwing, and it matches
  // the exact type only. A string literal put into a std::any is held as const char*, hence the
  // third test; a bool, a list or an empty extra ends at nullopt.
  if (const auto* text = std::any_cast<QString>(&extra)) return *text;
  if (const auto* text = std::any_cast<std::string>(&extra)) return QString::fromStdString(*text);
  if (const auto* text = std::any_cast<const char*>(&extra)) return QString::fromUtf8(*text);
  return std::nullopt;
}

Redirect none() { return std::nullopt; }

// Pages reached only through the developer location bar need the debug-user flag.
Redirect developerOnly(const RouterState&, const RouteGuardValues& values) {
  return values.debugUser ? none() : Redirect(kHomeLocation);
}

Redirect toChangelogs(const RouterState&, const RouteGuardValues&) {
  return QString(kChangelogsLocation);
}

Redirect internetRequiredGuard(const RouterState&, const RouteGuardValues& values) {
  if (values.isAuthenticated) {
    // Stays until the store heard from the server, else "/home" would show nothing.
    return values.serverUnreachableAtStart ? none() : Redirect(kHomeLocation);
  }
  return values.hasServerConfigs ? Redirect(kWelcomeLocation) : none();
}

Redirect signInGuard(const RouterState& state, const RouteGuardValues& values) {
  const bool linking = textExtra(state.extra) == QString(kSignInLinkingExtra);
  // currentUser is tested first because isAnonymous is read through it further on. Any one of
  // these conditions keeps the page open: with the "linking" extra even a fully signed-in user
  // stays, while the same user without it goes on to "/verify-email", "/home" or "/setup".
  if (!values.currentUser || !values.isAuthenticated || !values.hasAccount ||
      values.currentUser->isAnonymous || linking)
    return none();
  // As the page itself would go on: a guard refresh mid sign-up must not skip the check.
  if (needsVerification(values)) return QString(kVerifyEmailLocation);
  return values.hasUser ? Redirect(kHomeLocation) : Redirect(kSetupLocation);
}

Redirect verifyEmailGuard(const RouterState&, const RouteGuardValues& values) {
  if (values.isAnonymous || !values.currentUser || values.currentUser->emailVerified)
    return QString(kHomeLocation);
  return none();
}

// Runs ahead of the guards of the shell's routes, so an exempted reset link still has to pass
// resetPasswordGuard.
Redirect mainShellGuard(const RouterState& state, const RouteGuardValues& values) {
  const QStringList segments = pathSegments(state.uri);
  // Both open whatever the sign-in state: a reset link may come while nobody is signed in.
  if (!segments.isEmpty() &&
      (segments.front() == kForgotPasswordSegment || segments.front() == kResetPasswordSegment))
    return none();
  return onboardingGuard(values);
}

// Only a reset link opens the page: without its code and address there is nothing to reset.
Redirect resetPasswordGuard(const RouterState& state, const RouteGuardValues&) {
  // Matches only an extra stored as exactly a QStringList. A plain "/reset-password" without an
  // extra gives null here and goes to "/home".
  const auto* args = std::any_cast<QStringList>(&state.extra);
  return args && args->size() == 2 ? none() : Redirect(kHomeLocation);
}

Redirect entityGuard(const RouterState& state, const RouteGuardValues&) {
  // The id is already decoded, so "/entity/%20" arrives as one space and is turned away. The edit
  // page needs no guard of its own, as the router asks its parent route's guard first.
  const QString id = state.pathParameters.value("id");
  return id.trimmed().isEmpty() ? Redirect(kHomeLocation) : none();
}

std::any entityArguments(const RouterState& state) {
  // An extra of this type wins whole, even over the id in the path. Opened by location alone, the
  // page gets just the id and the defaults for the rest.
  if (const auto* args = std::any_cast<EntityPageArgs>(&state.extra)) return *args;
  return EntityPageArgs{.id = state.pathParameters.value("id").toStdString()};
}

std::any changelogArguments(const RouterState& state) {
  const auto version = state.pathParameters.find("version");
  if (version == state.pathParameters.end()) return ChangelogPageArgs{};
  return ChangelogPageArgs{.version = version->toStdString()};
}

RouteDefinition zoom(QString path, QString page, RouteRedirect redirect = {},
                     PageArguments arguments = {}) {
  return {.path = path,
          .name = path,
          .page = std::move(page),
          .arguments = std::move(arguments),
          .redirect = std::move(redirect),
          .transition = PageTransitionKind::zoom};
}

RouteDefinition standard(QString path, QString name, QString page, RouteRedirect redirect = {},
                         PageArguments arguments = {}, std::vector<RouteDefinition> children = {}) {
  return {.path = std::move(path),
          .name = std::move(name),
          .page = std::move(page),
          .arguments = std::move(arguments),
          .redirect = std::move(redirect),
          .transition = PageTransitionKind::standard,
          .children = std::move(children)};
}

ShellDefinition onboardingShell() {
  // This shell has no guard of its own. onboardingGuard points to pages in here, and set on the
  // whole shell it would send a signed-out user who is past onboarding from "/sign-in" to
  // "/welcome".
  return {.key = kOnboardingShell,
          .builder = "SkyShellBackground",
          .routes = {
              zoom(kInternetRequiredLocation, "InternetRequiredPage", internetRequiredGuard),
              zoom(kWelcomeLocation, "WelcomePage"),
              zoom(kSetupLocation, "SetupPage",
                   [](const RouterState&, const RouteGuardValues& values) {
                     return values.onboarded ? Redirect(kHomeLocation) : none();
                   }),
              zoom(kDemoLocation, "DemoPage",
                   [](const RouterState&, const RouteGuardValues& values) {
                     return values.hasUser ? none() : Redirect(kSetupLocation);
                   }),
              zoom(
                  "/accessibility", "SystemTrayPage",
                  [](const RouterState&, const RouteGuardValues& values) {
                    return onboardingGuard(values);
                  },
                  [](const RouterState& state) -> std::any {
                    // Only the exact text "true" counts; "1" or a missing query gives false.
                    return SystemTrayPageArgs{
                        .onboarding = state.queryParameters.value("onboarding") == "true"};
                  }),
              zoom(kSignInLocation, "SignInPage", signInGuard,
                   [](const RouterState& state) -> std::any {
                     const bool* flag = std::any_cast<bool>(&state.extra);
                     return SignInPageArgs{
                         .linking = textExtra(state.extra) == QString(kSignInLinkingExtra),
                         .flag = flag && *flag};
                   }),
              zoom("/skip-registration", "SkipRegistrationPage", developerOnly),
              zoom(kVerifyEmailLocation, "VerifyEmailPage", verifyEmailGuard),
              zoom("/migrate", "MigrationPage", developerOnly),
          }};
}

std::vector<RouteDefinition> settingsChildren() {
  // Paths are relative to "/settings" with or without a leading slash, since joinRoutePath strips
  // it: "/licenses" under "about" becomes "/settings/about/licenses". Names are not joined, so a
  // name used twice in the tree would find only the earlier route.
  return {
      standard("account", "account", "AccountPage"),
      standard("developer", "developer", "DeveloperSettingsPage", developerOnly),
      standard("appearance", "appearance", "AppearanceSettingsPage"),
      standard("language", "language", "LanguageSettingsPage"),
      standard("timezone", "timezone", "TimezoneSettingsPage"),
      standard("app", "app", "AppSettingsPage"),
      standard("reminders", "reminders", "RemindersSettingsPage"),
      standard("/changelogs", "/changelogs", "ChangelogsPage", {}, {},
               {standard(":version", "/details", "ChangelogDetailView", {}, changelogArguments,
                         {standard("/edit", {}, "ChangelogEditPage", toChangelogs,
                                   changelogArguments)})}),
      standard("/create-changelog", "/create-changelog", "ChangelogEditPage", toChangelogs,
               changelogArguments),
      standard("about", "about", "AboutPage", {}, {},
               {standard("/licenses", "/licenses", "VellLicensePage")}),
  };
}

ShellDefinition mainShell() {
  RouteDefinition forgotPassword = zoom("/forgot-password", "VellForgotPasswordPage");
  // The guard set here covers the nested settings pages as well, so a new page in this shell is
  // behind onboarding unless mainShellGuard exempts its first segment.
  return {
      .key = kMainShell,
      .redirect = mainShellGuard,
      .routes = {
          standard(kHomeLocation, kHomeLocation, "HomePageWrapper"),
          standard(kCreateLocation, kCreateLocation, "AddEntityPageWrapper", {},
                   [](const RouterState& state) -> std::any {
                     return AddEntityPageArgs{.initialText = textExtra(state.extra)};
                   }),
          standard("/entity/:id", "/entity", "EntityDetailsPage", entityGuard, entityArguments,
                   {standard("/edit", {}, "EditEntityPage", {}, entityArguments)}),
          standard(kSettingsLocation, kSettingsLocation, "SettingsPage", {}, {},
                   settingsChildren()),
          forgotPassword,
          zoom(kResetPasswordLocation, "ResetPasswordPage", resetPasswordGuard),
          standard("/buttons-storyboard", "/buttons-storyboard", "ButtonsStoryboard",
                   developerOnly),
          standard("/branding-storyboard", "/branding-storyboard", "WelcomePage", developerOnly),
      }};
}

}  // namespace

std::optional<QString> onboardingGuard(const RouteGuardValues& values) {
  // The first matching rule wins, so the order of the tests is the order of the steps. Example:
  // notOnboarded, authenticated, with an account and an unverified address gives "/verify-email";
  // once the address is verified the same values give "/setup".
  if (values.notOnboarded) {
    if (!values.isAuthenticated) return QString(kSignInLocation);
    if (values.hasAccount)
      return !values.isAnonymous && needsVerification(values) ? QString(kVerifyEmailLocation)
                                                              : QString(kSetupLocation);
    return values.isAnonymous ? QString(kSetupLocation) : QString(kSignInLocation);
  }
  if (!values.isAnonymous && needsVerification(values)) return QString(kVerifyEmailLocation);
  if (!values.isAuthenticated || !values.hasAccount) return QString(kWelcomeLocation);
  if (values.onboardingDemoPending) return QString(kDemoLocation);
  return std::nullopt;
}

std::optional<QString> topLevelRedirect(const RouterState& state, const RouteGuardValues&) {
  // matchedLocation is the path without query or fragment, so "/link?x=1" matches as well, and its
  // query is dropped by going to the plain "/home".
  if (state.matchedLocation == kLinkLocation) {
    VellLogger::info<Router>("App check deep link detected. Redirecting to home.",
                             {.data = Json{{"matchedLocation", kLinkLocation}}});
    return QString(kHomeLocation);
  }
  if (state.matchedLocation == kRootLocation) return QString(kHomeLocation);
  return std::nullopt;
}

// The router tries routes in this order and takes the first match; a page's shell is its index in
// this list.
std::vector<ShellDefinition> routes() { return {onboardingShell(), mainShell()}; }

RouterConfig appRouterConfig(QString initialLocation,
                             std::function<RouteGuardValues()> guardValues) {
  return {.initialLocation = std::move(initialLocation),
          .topLevelRedirect = topLevelRedirect,
          .shells = routes(),
          .redirectLimit = 5,
          .guardValues = std::move(guardValues)};
}

}  // namespace meridale
