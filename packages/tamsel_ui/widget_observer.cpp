#include "packages/tamsel_ui/widget_observer.h"

#include <QCoreApplication>
#include <QEvent>

namespace meridale {

WidgetObserver::WidgetObserver(QWidget* widget, std::function<void()> track,
                               std::function<void()> refresh)
    : QObject(widget), m_widget(widget), m_track(std::move(track)), m_refresh(std::move(refresh)) {
  this->track();
  m_notifier = m_generation.addNotifier([this] { schedule(); });
}

void WidgetObserver::track() {
  // Every evaluation yields a new number, so each change of a tracked value notifies.
  m_generation.setBinding([this] {
    m_track();
    return ++m_count;
  });
}

void WidgetObserver::setPaused(bool paused, bool refreshOnResume) {
  if (paused == m_paused) return;
  m_paused = paused;
  if (paused) {
    // A plain value in place of the binding leaves the tracked values' observer lists.
    m_generation.setValue(m_count);
    m_pending = false;
    return;
  }
  // The binding is evaluated again, which may schedule a refresh: it runs now or not at all.
  this->track();
  m_pending = refreshOnResume;
  runRefresh();
}

void WidgetObserver::schedule() {
  if (m_pending) return;
  m_pending = true;
  QMetaObject::invokeMethod(this, &WidgetObserver::runRefresh, Qt::QueuedConnection);
}

void WidgetObserver::runRefresh() {
  if (!m_pending) return;
  m_pending = false;
  if (!m_widget) return;
  if (m_refresh)
    m_refresh();
  else
    m_widget->update();
}

void WidgetObserver::flush() { runRefresh(); }

void WidgetObserver::flushAll() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

}  // namespace meridale
