#pragma once

#include <QFont>

namespace meridale {

/// The wordmark family ("Yellix") at `pixelSize` and the "wght" value `weight`, with the
/// stand-in family's faces of weight 600, 700 and 900 registered on first use.
QFont notFoundWordmarkFont(double pixelSize, int weight);

/// The theme's own family at `pixelSize`, regular weight.
QFont notFoundBodyFont(const QString& family, double pixelSize);

}  // namespace meridale
