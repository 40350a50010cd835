#pragma once

namespace meridale {

class AuthService;
class Box;
class PageRegistry;
class Router;
class ServiceLocator;

/// Registers the onboarding backdrop (shell "SkyShellBackground") and the pages of
/// "/internet-required" and "/welcome". `settings` (the open box "settings"), `locator` and
/// `router` must outlive the pages; the gate takes `LocationManager` from `locator` when built.
void registerOnboardingPages(PageRegistry& registry, Box& settings, ServiceLocator& locator,
                             Router& router);

/// Registers the pages of "/verify-email", "/demo", "/accessibility", "/skip-registration" and
/// "/migrate". `settings` and `general` are the open boxes of those names; the pages take their
/// other services from `locator` when built. All must outlive the pages.
void registerOnboardingChoicePages(PageRegistry& registry, Box& settings, Box& general,
                                   AuthService& auth, ServiceLocator& locator);

/// Registers the pages of "/sign-in" and "/setup". They take the account store from `locator`
/// when first used; `settings` (the open box "settings"), `locator` and `auth` must outlive them.
void registerSignInAndSetupPages(PageRegistry& registry, Box& settings, ServiceLocator& locator,
                                 AuthService& auth);

}  // namespace meridale
