/*
 * Flows items into rows like words in a paragraph. One pass, arrange, both measures and places:
 * heightForWidth runs it dry and setGeometry runs it with `apply` set, so both break rows at the
 * same points for the same width. The layout owns its items, and the destructor deletes them one
 * by one through takeAt.
 */
#include "app/ui/kit/wrap_layout.h"

#include <QWidget>
#include <algorithm>

namespace meridale {

WrapLayout::WrapLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* WrapLayout::takeAt(int index) {
  // QList::takeAt needs a valid index, while the destructor's loop relies on null to end.
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize WrapLayout::sizeHint() const {
  // One row of everything: the width a parent without a width of its own would give.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    if (width > 0) width += m_horizontalSpacing;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    // The first item of a row stays even when too wide, since wrapping it would just add a gap.
    // QRect::right() is x + width - 1, hence the + 1: in a width of 100 an item ending exactly at
    // 100 still fits.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + m_verticalSpacing;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + m_horizontalSpacing;
    rowHeight = std::max(rowHeight, size.height());
  }
  const QMargins margins = contentsMargins();
  // `y` already includes the top margin, so the bottom one is all that is left to add.
  return y + rowHeight - rect.y() + margins.bottom();
}

}  // namespace meridale
