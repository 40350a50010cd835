#pragma once

#include <QString>
#include <optional>

#include "app/routing/route_arguments.h"
#include "app/routing/route_definition.h"
#include "meridale_export.h"

namespace meridale {

inline constexpr const char* kRootLocation = "/";
inline constexpr const char* kHomeLocation = "/home";
inline constexpr const char* kWelcomeLocation = "/welcome";
/// The welcome page's query naming why the user was signed out, and its one reason so far.
inline constexpr const char* kSignedOutQuery = "signedOut";
inline constexpr const char* kSessionEndedReason = "sessionEnded";
inline constexpr const char* kInternetRequiredLocation = "/internet-required";
inline constexpr const char* kSetupLocation = "/setup";
inline constexpr const char* kSignInLocation = "/sign-in";
inline constexpr const char* kVerifyEmailLocation = "/verify-email";
inline constexpr const char* kDemoLocation = "/demo";
inline constexpr const char* kSettingsLocation = "/settings";
inline constexpr const char* kCreateLocation = "/create";
inline constexpr const char* kChangelogsLocation = "/settings/changelogs";
/// The new-password page of a reset link; its extra is the QStringList {code, address}.
inline constexpr const char* kResetPasswordLocation = "/reset-password";
/// The extra that keeps "/sign-in" open for an onboarded user.
inline constexpr const char* kSignInLinkingExtra = "linking";

/// The route tree: the onboarding shell and the main shell with every path, name, page,
/// argument rule, guard and transition.
std::vector<ShellDefinition> routes();
/// Runs before the routes' guards: "/link" and "/" go to "/home".
std::optional<QString> topLevelRedirect(const RouterState& state, const RouteGuardValues& values);
/// Keeps a user on the onboarding step they have reached.
std::optional<QString> onboardingGuard(const RouteGuardValues& values);
/// The configuration start-up builds the router from.
MERIDALE_EXPORT RouterConfig appRouterConfig(QString initialLocation,
                                             std::function<RouteGuardValues()> guardValues);

}  // namespace meridale
