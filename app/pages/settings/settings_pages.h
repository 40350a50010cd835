#pragma once

namespace meridale {

class Box;
class PageRegistry;

/// Registers the appearance and language settings pages; `settings` is the open box
/// "settings" and must outlive them.
void registerSettingsPages(PageRegistry& registry, Box& settings);

}  // namespace meridale
