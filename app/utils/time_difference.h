#pragma once

#include <QString>
#include <chrono>
#include <cstdint>

#include "app/settings_boxes/settings_box.h"
#include "packages/zones/zone.h"

namespace meridale {

/// The second zone's UTC offset minus the first's at `nowMs`: positive when the second zone's
/// clock is ahead.
std::chrono::seconds timeDifference(const Zone& first, const Zone& second, std::int64_t nowMs);
/// timeDifference at the current instant.
std::chrono::seconds timeDifference(const Zone& first, const Zone& second);

/// Whole hours (toward zero) plus the remaining whole minutes as a fraction: 5:45:30 → 5.75.
double calculateDurationDifference(std::chrono::seconds difference);

/// A non-zero difference as a signed clock ("+5:30", "-0:30") in the stored language's digits;
/// zero as "0:00" when "show_zero_for_no_diff" is on, else the stored language's
/// "No Difference" text.
QString formatDurationDifference(std::chrono::seconds difference, const SettingsBox& settings);

}  // namespace meridale
