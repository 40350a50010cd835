#pragma once

#include <string>

#include "packages/core/changelog.h"

namespace meridale {

/// The release notes of `version` in a changelog written in Markdown, one section per release
/// under a second-level heading "## [1.2.0] - 2026-12-16" (the brackets are optional). The
/// body is the section's text without its heading and surrounding blank lines; the date is
/// midnight UTC of the heading's date. Throws std::invalid_argument naming the version when
/// there is no such section, it has no date, or its body is empty.
Changelog changelogFromMarkdown(const std::string& markdown, const std::string& version);

}  // namespace meridale
