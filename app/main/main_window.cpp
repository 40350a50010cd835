#include "app/main/main_window.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/main/frame_stats.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/theme/theme_provider.h"
#include "app/window/window_focus_keeper.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), m_theme(new ThemeProvider(getDarkTheme(0), this)) {
  AncestorLookup::provide(this, m_theme);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Made now so it stacks above every root view set later.
  OverlayHost::of(this);
  new WindowFocusKeeper(this);
}

void MainWindow::setRootView(QWidget* view) {
  if (m_root) {
    layout()->removeWidget(m_root);
    m_root->deleteLater();
  }
  m_root = view;
  view->installEventFilter(this);
  layout()->addWidget(view);
  OverlayHost::of(this)->raise();
}

void MainWindow::setTheme(AppTheme theme) { m_theme->setTheme(std::move(theme)); }

bool MainWindow::event(QEvent* event) {
  // The window paints every dirty widget below it in one update request.
  if (!m_frameStats || event->type() != QEvent::UpdateRequest) return QWidget::event(event);
  m_frameStats->paintBegins();
  const bool handled = QWidget::event(event);
  m_frameStats->paintEnds();
  return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!m_painted && watched == m_root && event->type() == QEvent::Paint) {
    m_painted = true;
    // After this paint has been handled, so the first frame is complete.
    QTimer::singleShot(0, this, &MainWindow::firstPaint);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace meridale
