/*
 * Parses the release notes built into the program and stores them as a server document under their
 * own version, turning a failure into a logged warning.
 */
#include "app/services/update/shipped_changelog.h"

#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store_seed.h"

namespace meridale {

// Compiled from CHANGELOG.md by changelog_record.
extern const char* const kShippedChangelogJson;

namespace {

// Holds nothing; it is only the type argument of the warning below.
struct ShippedChangelog {};

}  // namespace

Changelog shippedChangelog() {
  return Changelog::fromJson(nlohmann::ordered_json::parse(kShippedChangelogJson));
}

void seedShippedChangelog(const QString& serverPath) {
  try {
    // Parsed inside the try, because malformed JSON throws.
    const Changelog notes = shippedChangelog();
    writeServerDocument(serverPath, "changelogs", notes.version, notes.toJson());
  } catch (const std::exception& error) {
    VellLogger::warning<ShippedChangelog>(
        "Could not seed this version's changelog.",
        {.data = nlohmann::ordered_json{{"error", error.what()}}});
  }
}

}  // namespace meridale
