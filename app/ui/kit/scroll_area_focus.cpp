#include "app/ui/kit/scroll_area_focus.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace meridale {

void focusOnlyWhenScrollable(QAbstractScrollArea* scroll) {
  const auto followRange = [scroll](int, int maximum) {
    scroll->setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus);
  };
  followRange(0, scroll->verticalScrollBar()->maximum());
  QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, followRange);
}

}  // namespace meridale
