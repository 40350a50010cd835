#include "app/ui/kit/clear_scroll_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>

#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

// Styles vertical bars as they are polished for their first showing.
class ClearScrollBars : public QObject {
 public:
  ClearScrollBars() : QObject(QCoreApplication::instance()) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Polish) return false;
    auto* bar = qobject_cast<QScrollBar*>(watched);
    if (bar && bar->orientation() == Qt::Vertical && bar->styleSheet().isEmpty())
      makeClearScrollBar(bar, bar);
    return false;
  }
};

}  // namespace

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

void installClearScrollBars() {
  // Owned by the application; a new application gets a new filter.
  static QPointer<QObject> installed;
  if (!installed) installed = new ClearScrollBars;
}

}  // namespace meridale
