/*
 * Computes where an open menu goes and how its fades are timed, from numbers alone and with no
 * widgets or stored state. getMenuLimits() settles top, height and scroll offset together, while
 * menuWidthFor() gives a width that menuLeftFor() can place. rowOpacityInterval() gives a row its
 * share of the animation, and intervalValue() turns the time into progress within it.
 */
#include "app/ui/dropdown/dropdown_menu_layout.h"

#include <algorithm>
#include <numeric>

namespace meridale {

QString toString(DropdownDirection direction) {
  switch (direction) {
    case DropdownDirection::textDirection:
      return QStringLiteral("DropdownDirection.textDirection");
    case DropdownDirection::leftEdge:
      return QStringLiteral("DropdownDirection.leftEdge");
    case DropdownDirection::rightEdge:
      return QStringLiteral("DropdownDirection.rightEdge");
  }
  return {};
}

double getItemOffset(const DropdownRows& rows, int index, double topInset) {
  if (rows.itemHeights.empty() || index <= 0) return topInset;
  // An index past the end sums every row instead of reading beyond the list.
  const int end = std::min<int>(index, int(rows.itemHeights.size()));
  return topInset + std::accumulate(rows.itemHeights.begin(), rows.itemHeights.begin() + end, 0.0);
}

MenuLimits getMenuLimits(const DropdownRows& rows, const QRectF& button, int index,
                         double availableHeight) {
  using C = DropdownMenuConfig;
  const double H = availableHeight;
  // Leaves two item heights free, so a menu pushed up from the bottom edge still clears the top.
  const double maxHeight = std::max(0.0, std::min(H - 2 * C::kItemHeight, C::kMaxMenuHeight));
  const double buttonBottom = std::min(button.bottom(), H);
  const double selectedOffset = getItemOffset(rows, index, C::kMenuInset);
  const double topLimit = std::min(C::kItemHeight, button.top());
  const double bottomLimit = std::max(H, buttonBottom);

  double top = buttonBottom - C::kOffsetY;
  // The measured search field is part of the menu: it counts in its height.
  const double listHeight =
      2 * C::kMenuInset + std::accumulate(rows.itemHeights.begin(), rows.itemHeights.end(), 0.0);
  const double preferred = listHeight + rows.searchFieldHeight;
  const double height = std::min(maxHeight, preferred);
  double bottom = top + height;
  if (top < topLimit) {
    top = std::min(button.top(), topLimit);
    bottom = top + height;
  }
  if (bottom > bottomLimit) {
    // With 600 available, a 300-px menu starting at 400 would end at 700, so it moves up to start
    // at 300.
    bottom = std::max(buttonBottom, bottomLimit);
    top = bottom - height;
  }

  double scrollOffset = 0;
  if (preferred > maxHeight) {
    const double visibleList = std::max(0.0, height - rows.searchFieldHeight);
    const bool known = rows.selectedIndex >= 0 && rows.selectedIndex < int(rows.itemHeights.size());
    const double selectedHeight = known ? rows.itemHeights[rows.selectedIndex] : C::kItemHeight;
    // Centres the row: offset 368, height 36 and a 200-px view give 368 - 100 + 18 = 286. The next
    // line stops at the end of the content.
    scrollOffset = std::max(0.0, selectedOffset - visibleList / 2 + selectedHeight / 2);
    scrollOffset = std::min(scrollOffset, preferred - height);
  }
  return {top, scrollOffset, height};
}

double menuWidthFor(double availableWidth) {
  return std::min(availableWidth, DropdownMenuConfig::kMenuWidth);
}

double menuLeftFor(const QRectF& button, double menuWidth, double layerWidth,
                   DropdownDirection direction, Qt::LayoutDirection reading) {
  const double dx = DropdownMenuConfig::kOffsetX;
  const bool alignRight =
      direction == DropdownDirection::rightEdge ||
      (direction == DropdownDirection::textDirection && reading == Qt::RightToLeft);
  const double candidate = alignRight ? button.right() - menuWidth + dx : button.left() + dx;
  const double spare = std::max(0.0, layerWidth - menuWidth);
  // Halving a small spare keeps the clamp's lower bound from passing its upper one.
  const double margin = std::min(DropdownMenuConfig::kEdgeMargin, spare / 2);
  return std::clamp(candidate, margin, spare - margin);
}

std::pair<double, double> rowOpacityInterval(int index, int count) {
  // Starts are one unit apart and fades last 1.5, so neighbours overlap. For three rows the unit
  // is 0.111: the first runs from 0.611 to 0.778, the last ends at 1.
  const double unit = 0.5 / (count + 1.5);
  const double start = std::clamp(0.5 + (index + 1) * unit, 0.0, 1.0);
  const double end = std::clamp(start + 1.5 * unit, 0.0, 1.0);
  return {start, end};
}

double intervalValue(double t, double start, double end) {
  if (t <= start) return 0;
  // Equal ends return before the division.
  if (t >= end) return 1;
  return (t - start) / (end - start);
}

}  // namespace meridale
