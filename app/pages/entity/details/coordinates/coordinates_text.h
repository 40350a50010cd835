#pragma once

#include <QString>

namespace meridale {

/// A place's coordinates as the details page shows them and the dialog takes them back: each
/// number in its shortest plain decimal form that reads back to the same value, "48.8566, -74".
QString coordinatesText(double latitude, double longitude);

}  // namespace meridale
