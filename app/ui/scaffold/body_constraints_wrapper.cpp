/*
 * Stretches one child over itself or, in a wide window, centres it at the top and paints a colour
 * behind it. The choice depends on the top-level window's width, so the wrapper filters that
 * window's events as well as handling its own. `m_window` remembers which window is watched, so
 * the filter can move along when the wrapper is reparented.
 */
#include "app/ui/scaffold/body_constraints_wrapper.h"

#include <QEvent>
#include <QPainter>

#include "app/window/window_constants.h"

namespace meridale {

BodyConstraintsWrapper::BodyConstraintsWrapper(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), m_child(child), m_options(std::move(options)) {
  if (m_child) m_child->setParent(this);
  watchWindow();
}

void BodyConstraintsWrapper::setOptions(Options options) {
  m_options = std::move(options);
  place();
  update();
}

bool BodyConstraintsWrapper::isFramed() const { return window()->width() > kWideWindowWidth; }

QSize BodyConstraintsWrapper::sizeHint() const {
  return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

QSize BodyConstraintsWrapper::minimumSizeHint() const {
  return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

void BodyConstraintsWrapper::place() {
  if (!m_child) return;
  if (!isFramed()) {
    m_child->setGeometry(rect());
    return;
  }
  // In a wrapper 1000 wide, a child limited to 400 gets x = (1000 - 400) / 2 = 300. The child's
  // own maximum width applies even without limitWidth.
  int width = std::min(this->width(), m_child->maximumWidth());
  if (m_options.limitWidth) width = std::min(width, defaultWindowSize.width());
  m_child->setGeometry((this->width() - width) / 2, 0, width, height());
}

// The frame follows the window's width, which may change while this widget's does not.
void BodyConstraintsWrapper::watchWindow() {
  QWidget* window = this->window();
  if (window == m_window) return;
  if (m_window) m_window->removeEventFilter(this);
  m_window = window;
  // When the wrapper is the window itself, its own resizeEvent already does the placing.
  if (window != this) window->installEventFilter(this);
}

bool BodyConstraintsWrapper::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    watchWindow();
    place();
  }
  return QWidget::event(event);
}

bool BodyConstraintsWrapper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Resize) {
    place();
    update();
  }
  // The window must still handle its events itself.
  return false;
}

void BodyConstraintsWrapper::resizeEvent(QResizeEvent*) { place(); }

void BodyConstraintsWrapper::paintEvent(QPaintEvent*) {
  if (!m_options.color || !isFramed()) return;
  QPainter(this).fillRect(rect(), *m_options.color);
}

}  // namespace meridale
