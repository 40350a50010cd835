/*
 * Turns a set of per-platform lengths into one fixed spacer laid along a box layout's direction.
 */
#include "app/ui/kit/platform_spacing.h"

#include <cmath>

namespace meridale {

double PlatformSpacing::resolve(const Lengths& lengths) {
  // A length of 0 still counts as given: macos 0 with desktop 8 resolves to 0.
  return lengths.macos.value_or(lengths.desktop.value_or(0.0));
}

QSpacerItem* PlatformSpacing::add(QBoxLayout* layout, const Lengths& lengths) {
  const int gap = int(std::lround(resolve(lengths)));
  const bool vertical = layout->direction() == QBoxLayout::TopToBottom ||
                        layout->direction() == QBoxLayout::BottomToTop;
  auto* spacer = vertical ? new QSpacerItem(0, gap, QSizePolicy::Fixed, QSizePolicy::Fixed)
                          : new QSpacerItem(gap, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addSpacerItem(spacer);
  return spacer;
}

}  // namespace meridale
