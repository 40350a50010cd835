#pragma once

#include <QWidget>

namespace meridale {

/// Empty space at the end of a scrolling page, so its last content can be scrolled clear of
/// bottom panels and into easy reach.
class ThumbReachSpacer : public QWidget {
 public:
  explicit ThumbReachSpacer(int minHeight = 0, QWidget* parent = nullptr);

  /// The spacer's height: `minHeight`, but never below 24 pixels.
  static int heightOf(int minHeight = 0);
};

}  // namespace meridale
