#include "app/ui/kit/clear_scroll_bar.h"

#include <QScrollBar>

#include "app/ui/theme/theme_provider.h"

namespace meridale {

void makeClearScrollBar(QScrollBar* bar, const QWidget* context) {
  const QColor handle = withOpacity(ThemeProvider::colorSchemeOf(context).onSurface, 0.3);
  // Styled on the bar alone: a style sheet higher up would restyle every control below it.
  bar->setStyleSheet(
      QString(
          "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px; }"
          "QScrollBar::handle:vertical { background: %1; border-radius: 1px; min-height: 24px; }"
          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
          .arg(handle.name(QColor::HexArgb)));
}

}  // namespace meridale
