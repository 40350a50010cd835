/*
 * Watches a widget and its ancestors up to their window with event filters, and calls back on
 * events that can shift it on screen.
 */
#include "app/ui/sign_post/target_follower.h"

#include <QEvent>

namespace meridale {

TargetFollower::TargetFollower(QWidget* target, std::function<void()> changed, QObject* parent)
    : QObject(parent), m_target(target), m_changed(std::move(changed)) {
  if (!target) return;
  connect(target, &QObject::destroyed, this, [this] {
    unwatch();
    // Queued: while the target is being destroyed it still looks alive and shown.
    QMetaObject::invokeMethod(this, m_changed, Qt::QueuedConnection);
  });
  watchChain();
}

TargetFollower::~TargetFollower() { unwatch(); }

void TargetFollower::watchChain() {
  unwatch();
  for (QWidget* w = m_target; w; w = w->parentWidget()) {
    w->installEventFilter(this);
    m_watched.append(w);
    // A window is not placed inside its parent widget, so nothing above it moves the target.
    if (w->isWindow()) break;
  }
}

void TargetFollower::unwatch() {
  for (const auto& w : std::exchange(m_watched, {}))
    if (w) w->removeEventFilter(this);
}

bool TargetFollower::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      // The old chain no longer matches the ancestors, so it is rebuilt before the callback runs.
      watchChain();
      m_changed();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      m_changed();
      break;
    default:
      break;
  }
  // False lets the event go on to the widget; the follower only observes.
  return false;
}

}  // namespace meridale
