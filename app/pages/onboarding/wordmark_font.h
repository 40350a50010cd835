#pragma once

#include <QFont>
#include <QString>

namespace meridale {

/// The family the onboarding wordmarks ask for.
inline constexpr const char* kWordmarkFamily = "Yellix";

/// The wordmark font at `pixelSize`, bold. The family resolves to League Spartan (Debian's
/// fonts-league-spartan), registered under the wordmark's family name on first use.
QFont wordmarkFont(double pixelSize);

/// The product name split over two lines at its middle, as the wordmark shows it.
QString twoLineWordmark(const QString& name);

}  // namespace meridale
