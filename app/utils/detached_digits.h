#pragma once

#include <QString>

#include "app/settings_boxes/settings_box.h"

namespace meridale {

// Stand-ins for the shared number format and catalogue of code outside the view tree, kept in
// one place so they can be swapped for them.

/// `text` with its ASCII digits in the native digits of the stored language, unless
/// "use_native_digits" is off.
QString detachedDigits(const QString& text, const SettingsBox& settings);

/// The "No Difference" text of the stored language.
QString noDifferenceText(const SettingsBox& settings);

}  // namespace meridale
