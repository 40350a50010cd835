#pragma once

#include <QString>

#include "packages/core/changelog.h"

namespace meridale {

/// This version's release notes, as the build read them from CHANGELOG.md.
Changelog shippedChangelog();

/// Writes the shipped notes into the "changelogs" collection of the embedded cloud's server
/// file at `serverPath`, replacing the document of the same version, as an operator publishing
/// them (clients may not write that collection). A failure is logged; the app starts anyway.
void seedShippedChangelog(const QString& serverPath);

}  // namespace meridale
