/*
 * Keeps a child widget filling this one and answers size questions from it.
 */
#include "packages/vell_effects/single_child_view.h"

#include <QEvent>

namespace meridale {

SingleChildView::SingleChildView(QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child) {
  if (child) {
    child->setParent(this);
    child->show();
  }
}

int SingleChildView::heightForWidth(int width) const {
  return m_child ? m_child->heightForWidth(width) : -1;
}

void SingleChildView::placeChild() {
  if (m_child) m_child->setGeometry(rect());
}

bool SingleChildView::event(QEvent* event) {
  // updateGeometry tells the parent's layout; placeChild refits the child even when this widget's
  // size stays the same and no resize event follows.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    placeChild();
  }
  return QWidget::event(event);
}

}  // namespace meridale
