#pragma once

namespace meridale {

// What the menu bar and the keyboard shortcuts ask of the application; the root view's
// actions answer them.

struct OpenSettingsIntent {};
struct NewPersonOrPlaceIntent {};
struct CheckForUpdatesIntent {};
struct CheckWhatsNewIntent {};
struct ReportAnIssueIntent {};

}  // namespace meridale
