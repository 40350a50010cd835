#pragma once

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QWidget>
#include <functional>

namespace meridale {

// Refreshes a widget when any observable read by `track` changes: at most once per
// event-loop turn, however many changes a batch makes, and never after the widget
// is gone (the observer is the widget's child and dies with it).
class WidgetObserver : public QObject {
  Q_OBJECT
 public:
  // `refresh` defaults to the widget's update().
  WidgetObserver(QWidget* widget, std::function<void()> track, std::function<void()> refresh = {});

  // Runs a pending refresh now (tests, or before a synchronous grab).
  void flush();
  // Stops or starts watching the tracked values. A paused observer costs its values' writers
  // nothing and drops a pending refresh; on resuming it refreshes only when told to (its owner
  // knows best whether anything it shows went out of date meanwhile).
  void setPaused(bool paused, bool refreshOnResume = true);
  bool isPaused() const { return m_paused; }
  // True while a refresh is scheduled.
  bool isPending() const { return m_pending; }
  // Runs every refresh scheduled on this thread.
  static void flushAll();

 private:
  void schedule();
  void runRefresh();
  void track();

  QPointer<QWidget> m_widget;
  std::function<void()> m_track;
  std::function<void()> m_refresh;
  QProperty<quint64> m_generation;
  QPropertyNotifier m_notifier;
  quint64 m_count = 0;
  bool m_pending = false;
  bool m_paused = false;
};

}  // namespace meridale
