#pragma once

#include <QBoxLayout>
#include <QSpacerItem>
#include <optional>

namespace meridale {

// A fixed gap whose length depends on the platform family, along the direction of
// the row or column it sits in.
class PlatformSpacing {
 public:
  struct Lengths {
    std::optional<double> mobile, macos, desktop;
  };

  // The gap on this build: the macOS length, else the desktop one, else 0. The
  // mobile length never counts.
  static double resolve(const Lengths& lengths);

  // Adds the resolved gap to `layout`: 0 wide and the gap high in a column, the gap
  // wide and 0 high in a row. Returns the spacer, which the layout owns.
  static QSpacerItem* add(QBoxLayout* layout, const Lengths& lengths);
};

}  // namespace meridale
