#include "app/ui/kit/focus_chain.h"

#include <QWidget>
#include <vector>

namespace meridale {

namespace {

// setTabOrder ignores widgets that take no focus, and leaves `second` where it is when the
// nearest focusable widget before it is `first`, however far back. Both would leave a late
// widget at the chain's end, so the anchor and the widget right after it take Tab for the move.
void moveAfter(QWidget* first, QWidget* second) {
  QWidget* const following = first->nextInFocusChain();
  if (following == second) return;
  const Qt::FocusPolicy firstPolicy = first->focusPolicy();
  const Qt::FocusPolicy followingPolicy = following->focusPolicy();
  if (firstPolicy == Qt::NoFocus) first->setFocusPolicy(Qt::TabFocus);
  if (followingPolicy == Qt::NoFocus) following->setFocusPolicy(Qt::TabFocus);
  QWidget::setTabOrder(first, second);
  following->setFocusPolicy(followingPolicy);
  first->setFocusPolicy(firstPolicy);
}

}  // namespace

void followInFocusChain(QWidget* anchor, QWidget* subtree) {
  if (!anchor || !subtree || anchor->window() != subtree->window()) return;
  std::vector<QWidget*> moving;
  if (subtree->focusPolicy() != Qt::NoFocus) moving.push_back(subtree);
  for (QWidget* child : subtree->findChildren<QWidget*>())
    if (child->focusPolicy() != Qt::NoFocus) moving.push_back(child);
  QWidget* previous = anchor;
  for (QWidget* next : moving) {
    moveAfter(previous, next);
    previous = next;
  }
}

QWidget* lastFocusableIn(QWidget* subtree) {
  QWidget* last = subtree;
  for (QWidget* child : subtree->findChildren<QWidget*>())
    if (child->focusPolicy() != Qt::NoFocus) last = child;
  return last;
}

QWidget* firstTabStopIn(QWidget* subtree) {
  const auto stops = [](const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
  };
  if (!subtree) return nullptr;
  if (stops(subtree)) return subtree;
  for (QWidget* child : subtree->findChildren<QWidget*>())
    if (stops(child)) return child;
  return nullptr;
}

QWidget* placeInFocusChain(QWidget* anchor, QWidget* subtree) {
  if (!anchor || !subtree || anchor->window() != subtree->window()) return anchor;
  const Qt::FocusPolicy policy = subtree->focusPolicy();
  if (policy == Qt::NoFocus) subtree->setFocusPolicy(Qt::TabFocus);
  moveAfter(anchor, subtree);
  subtree->setFocusPolicy(policy);
  QWidget* previous = subtree;
  for (QWidget* child : subtree->findChildren<QWidget*>()) {
    if (child->focusPolicy() == Qt::NoFocus) continue;
    moveAfter(previous, child);
    previous = child;
  }
  return previous;
}

}  // namespace meridale
