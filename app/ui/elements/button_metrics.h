#pragma once

#include <QMargins>
#include <QSize>

class QWidget;

namespace meridale {

// Sizes of the kit's push buttons for the platform family of the theme in effect.
struct ButtonMetrics {
  // Icon next to a label, and the spinner's box.
  double iconSizeWithLabel;
  // Icon of an icon-only button.
  double iconSize;
  // Label font size in logical pixels.
  double fontSize;
  // Minimum size of an icon-only button.
  QSize iconButtonSize;
  // Inner spacing of a labelled button (left and right are start and end).
  QMargins padding;

  static ButtonMetrics forPlatform(bool mobile);
  // The metrics for the theme in effect at `widget`.
  static ButtonMetrics of(const QWidget* widget);
};

}  // namespace meridale
