#pragma once

#include <QString>

#include "app/l10n/app_number_format.h"

namespace meridale {

/// A place's coordinates as the details page shows them and the dialog takes them back: each
/// number in its shortest plain decimal form that reads back to the same value, "48.8566, -74".
QString coordinatesText(double latitude, double longitude);
/// The same text as the details page shows it, each number in the digits and decimal separator
/// of `format`.
QString coordinatesText(double latitude, double longitude, const AppNumberFormat& format);

}  // namespace meridale
