#pragma once

namespace meridale {

class Box;
class PageRegistry;
class Router;
class ServiceLocator;

/// Registers the onboarding backdrop (shell "SkyShellBackground") and the pages of
/// "/internet-required" and "/welcome". `settings` (the open box "settings"), `locator` and
/// `router` must outlive the pages; the gate takes `LocationManager` from `locator` when built.
void registerOnboardingPages(PageRegistry& registry, Box& settings, ServiceLocator& locator,
                             Router& router);

}  // namespace meridale
