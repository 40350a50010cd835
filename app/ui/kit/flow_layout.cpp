/*
 * Arranges layout items in wrapping rows. One routine, arrange, walks the items both to measure
 * and to place them, so the height answered for a width is the one the rows then take. Empty
 * items, such as hidden widgets, get neither room nor spacing there.
 */
#include "app/ui/kit/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace meridale {

FlowLayout::FlowLayout(int spacing, int runSpacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

// The width only has to hold the widest item, since wrapping can put items one to a row.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row of everything: the width a parent without a width of its own would give.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    if (width > 0) width += m_spacing;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = 0;
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
    // x already includes the spacing after the previous item. At width 100 and spacing 10, items
    // 40, 40 and 30 wide are due at 0, 50 and 100, so the third wraps. A row's first item stays,
    // however wide.
    if (x > 0 && x + hint.width() > area.width()) {
      x = 0;
      y += rowHeight + m_runSpacing;
      rowHeight = 0;
    }
    if (apply) {
      // QRect::right() is one less than the true edge, hence the + 1.
      const int left = rightToLeft ? area.right() + 1 - x - hint.width() : area.x() + x;
      item->setGeometry(QRect(QPoint(left, y), hint));
    }
    x += hint.width() + m_spacing;
    rowHeight = std::max(rowHeight, hint.height());
  }
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace meridale
