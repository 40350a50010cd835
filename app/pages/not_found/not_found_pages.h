#pragma once

namespace meridale {

class Box;
class PageRegistry;

/// Registers the router's error page ("NotFoundPage", whose argument is its action) and
/// "ButtonsStoryboard". `settings` is the open "settings" box.
void registerNotFoundPages(PageRegistry& registry, Box& settings);

}  // namespace meridale
