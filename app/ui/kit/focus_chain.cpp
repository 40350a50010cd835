#include "app/ui/kit/focus_chain.h"

#include <QWidget>
#include <vector>

namespace meridale {

void followInFocusChain(QWidget* anchor, QWidget* subtree) {
  if (!anchor || !subtree || anchor->window() != subtree->window()) return;
  std::vector<QWidget*> moving;
  if (subtree->focusPolicy() != Qt::NoFocus) moving.push_back(subtree);
  for (QWidget* child : subtree->findChildren<QWidget*>())
    if (child->focusPolicy() != Qt::NoFocus) moving.push_back(child);
  if (moving.empty()) return;
  // setTabOrder skips widgets that take no focus; the anchor takes Tab for the move only.
  const Qt::FocusPolicy policy = anchor->focusPolicy();
  if (policy == Qt::NoFocus) anchor->setFocusPolicy(Qt::TabFocus);
  QWidget* previous = anchor;
  for (QWidget* next : moving) {
    QWidget::setTabOrder(previous, next);
    previous = next;
  }
  anchor->setFocusPolicy(policy);
}

}  // namespace meridale
