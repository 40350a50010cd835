#include "app/ui/overlay/focus_trap.h"

#include <QApplication>

namespace meridale {

bool moveFocusWithin(QWidget* root, bool next) {
  const auto inside = [root](QWidget* w) { return w == root || root->isAncestorOf(w); };
  QWidget* from = QApplication::focusWidget();
  if (!from || !inside(from)) from = root;
  const auto step = [next](QWidget* w) {
    return next ? w->nextInFocusChain() : w->previousInFocusChain();
  };
  for (QWidget* w = step(from); w && w != from; w = step(w)) {
    // The root only holds the keys until a control inside takes them: it is no stop itself.
    if (w != root && inside(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
        w->isEnabled()) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      break;
    }
  }
  return true;
}

}  // namespace meridale
