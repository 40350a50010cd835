#include "app/ui/kit/scroll_area_focus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace meridale {

void focusOnlyWhenScrollable(QAbstractScrollArea* scroll) {
  const auto followRange = [scroll](int, int maximum) {
    scroll->setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus);
  };
  followRange(0, scroll->verticalScrollBar()->maximum());
  QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, followRange);
}

void revealFocusedChild(QScrollArea* scroll) {
  QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
    if (!now || !scroll->widget() || !scroll->widget()->isAncestorOf(now)) return;
    // One in sight stays where it is: a click must not move the list under the pointer.
    const QRect shown(now->mapTo(scroll->viewport(), QPoint(0, 0)), now->size());
    if (!scroll->viewport()->rect().contains(shown)) scroll->ensureWidgetVisible(now);
  });
}

}  // namespace meridale
