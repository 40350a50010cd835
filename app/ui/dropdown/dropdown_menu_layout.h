#pragma once

#include <QRectF>
#include <QSizeF>
#include <Qt>
#include <vector>

#include "app/ui/dropdown/dropdown_direction.h"

namespace meridale {

/// The fixed look of every dropdown menu, in logical pixels.
struct DropdownMenuConfig {
  static constexpr double kItemHeight = 36;
  static constexpr double kMenuWidth = 280;
  static constexpr double kMaxMenuHeight = 360;
  /// Inset of the row list inside the menu, above and below.
  static constexpr double kMenuInset = 4;
  /// Inset of every row at its start and end.
  static constexpr double kItemInset = 16;
  static constexpr int kScrollbarThickness = 4;
  /// The menu's top is the button's bottom minus this; its left edge moves by kOffsetX.
  static constexpr double kOffsetX = 0;
  static constexpr double kOffsetY = -4;
  /// The least room kept between the menu and the window's sides, where the window is wide
  /// enough; a menu flush with the edge looks cut off.
  static constexpr double kEdgeMargin = 8;
  /// Length of the menu's opening and closing animation.
  static constexpr qint64 kAnimationMs = 300;
  /// How long a keyboard focus change takes to scroll the focused row into the middle.
  static constexpr qint64 kFocusScrollMs = 100;
};

/// Where the menu starts and how far its list is scrolled at first, in the coordinates of
/// the layer the menu lives in; `height` is the whole menu's, search field included.
struct MenuLimits {
  double top = 0;
  double scrollOffset = 0;
  double height = 0;
  friend bool operator==(const MenuLimits&, const MenuLimits&) = default;
};

/// The list's rows as placement sees them: their last measured heights and the row the
/// menu opened with.
struct DropdownRows {
  std::vector<double> itemHeights;
  int selectedIndex = 0;
  /// Measured height of the caller's search field above the list.
  double searchFieldHeight = 0;
};

/// Offset of row `index` from the top of the list, `topInset` included.
double getItemOffset(const DropdownRows& rows, int index, double topInset);

/// Top, first scroll offset and height of a menu for `button` with row `index` centred
/// where the list is longer than the menu, within `availableHeight`.
MenuLimits getMenuLimits(const DropdownRows& rows, const QRectF& button, int index,
                         double availableHeight);

/// The menu's width within `availableWidth`.
double menuWidthFor(double availableWidth);

/// The menu's left edge for a menu `menuWidth` wide in a layer `layerWidth` wide, kept
/// kEdgeMargin in from both sides where the layer has that room.
double menuLeftFor(const QRectF& button, double menuWidth, double layerWidth,
                   DropdownDirection direction, Qt::LayoutDirection reading);

/// The share of the menu's animation over which row `index` of `count` fades in, as
/// {start, end}.
std::pair<double, double> rowOpacityInterval(int index, int count);

/// Value of an interval mapping: 0 before `start`, 1 after `end`, linear between.
double intervalValue(double t, double start, double end);

}  // namespace meridale
