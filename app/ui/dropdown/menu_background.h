#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>

#include "app/ui/kit/decoration.h"

namespace meridale {

/// The open menu's decoration and shadows, drawn once as a picture at the tallest height the
/// menu takes. A shorter menu shows the picture's top and bottom halves joined: away from its
/// top and bottom edges every line of the picture is the same, so a keystroke that shortens
/// or lengthens the list draws no new picture.
class MenuBackground {
 public:
  /// `margin` is the room around the menu, in logical px, that its shadows may paint in.
  MenuBackground(Decoration decoration, int margin);

  /// Paints the background of a menu at `menu` (the painter's logical px), up to `margin`
  /// around it; `tallestHeight` is the height of the menu with every row listed.
  void paint(QPainter& painter, const QRect& menu, int tallestHeight);

  /// How far in from the box's top or bottom edge (logical px) its corners, border and
  /// shadows make a line differ from the lines in between.
  static int edgeReach(const Decoration& decoration);

 private:
  struct Picture {
    QPixmap pixmap;
    QSize menuSize;
  };
  /// Draws `count` logical lines of `picture` from line `from` on, at `at`.
  static void drawLines(QPainter& painter, QPoint at, const QPixmap& picture, int from, int count,
                        int dpr);
  /// `picture`, drawn again unless it shows a menu of `menu` size at `dpr`.
  const QPixmap& pictureFor(Picture& picture, const QSize& menu, qreal dpr);

  Decoration m_decoration;
  int m_margin;
  Picture m_tall, m_exact;
};

}  // namespace meridale
