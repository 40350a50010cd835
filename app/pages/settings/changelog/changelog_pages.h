#pragma once

namespace meridale {

class Box;
class DocumentStore;
class PageRegistry;

/// Registers "ChangelogsPage", "ChangelogDetailView" and "ChangelogEditPage" over the cloud's
/// `documents`. `settings` is the open "settings" box.
void registerChangelogPages(PageRegistry& registry, Box& settings, DocumentStore& documents);

}  // namespace meridale
