/*
 * Makes a spacer whose size depends on where it sits. Each size hint works out the axis afresh,
 * first from the box layout holding the gap, then from the nearest scroll area above, so a move or
 * a changed box direction needs no stored state updated.
 */
#include "packages/tamsel_ui/gap.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <cmath>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

QBoxLayout* boxHolding(QLayout* layout, const QWidget* widget) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    // A widget held directly by another kind of layout, such as a grid, yields null, and axis()
    // goes on to the scroll areas.
    if (item->widget() == widget) return qobject_cast<QBoxLayout*>(layout);
    // Items that are not layouts pass null here, which the check at the top handles.
    if (auto* box = boxHolding(item->layout(), widget)) return box;
  }
  return nullptr;
}

}  // namespace

Gap::Gap(double mainAxisExtent, QWidget* parent) : QWidget(parent), m_extent(mainAxisExtent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Gap::setMainAxisExtent(double extent) {
  if (extent == m_extent) return;
  m_extent = extent;
  updateGeometry();
}

std::optional<Qt::Orientation> Gap::axis() const {
  if (QWidget* parent = parentWidget()) {
    if (QBoxLayout* box = boxHolding(parent->layout(), this)) {
      const auto d = box->direction();
      return d == QBoxLayout::LeftToRight || d == QBoxLayout::RightToLeft ? Qt::Horizontal
                                                                          : Qt::Vertical;
    }
  }
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
      return area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? Qt::Horizontal
                                                                       : Qt::Vertical;
  }
  return std::nullopt;
}

QSize Gap::sizeHint() const {
  const auto along = axis();
  if (!along) {
    VellLogger::warning<Gap>(kOutsideFlexMessage);
    return {0, 0};
  }
  // Rounded to whole pixels: an extent of 7.5 takes 8.
  const int extent = int(std::lround(m_extent));
  return *along == Qt::Horizontal ? QSize(extent, 0) : QSize(0, extent);
}

}  // namespace meridale
