#include "app/ui/kit/frame_callbacks.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace meridale {

namespace {

// A window that is on screen but never paints (minimised, covered, updates switched off)
// sends no update request: past this the callback runs without its frame, so nothing that
// waits on it hangs.
constexpr int kFrameDeadlineMs = 1000;

// Waits for one event of `type` on `watched` (at most `deadlineMs` when above 0), then
// queues `fn` so that it runs once the event (the paint) has been handled. Lives as a child
// of `context`, so it dies with it.
class FrameWaiter final : public QObject {
 public:
  FrameWaiter(QWidget* context, QObject* watched, QEvent::Type type, std::function<void()> fn,
              int deadlineMs = 0)
      : QObject(context), m_watched(watched), m_type(type), m_fn(std::move(fn)) {
    watched->installEventFilter(this);
    if (deadlineMs > 0) {
      m_deadline.setSingleShot(true);
      connect(&m_deadline, &QTimer::timeout, this, &FrameWaiter::finish);
      m_deadline.start(deadlineMs);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_watched && event->type() == m_type) finish();
    return false;
  }

 private:
  void finish() {
    if (m_finished) return;
    m_finished = true;
    m_deadline.stop();
    if (m_watched) m_watched->removeEventFilter(this);
    QMetaObject::invokeMethod(
        this,
        [this] {
          auto fn = std::move(m_fn);
          deleteLater();
          fn();
        },
        Qt::QueuedConnection);
  }

  QPointer<QObject> m_watched;
  QEvent::Type m_type;
  std::function<void()> m_fn;
  QTimer m_deadline;
  bool m_finished = false;
};

// Waits for the window's next update request, asking for one.
void waitForFrame(QWidget* context, std::function<void()> fn) {
  // Qt repaints a widget window's dirty region when the window widget handles an update
  // request; dirtying the context makes sure one comes, and repaints only its area.
  new FrameWaiter(context, context->window(), QEvent::UpdateRequest, std::move(fn),
                  kFrameDeadlineMs);
  context->update();
}

}  // namespace

void postFrame(QWidget* context, std::function<void()> fn) {
  QWidget* window = context->window();
  if (window->isVisible()) {
    waitForFrame(context, std::move(fn));
    return;
  }
  // Not on screen yet: wait until it is, then for its next paint. The waiter is a child
  // of the context, so the context is alive when the waiter runs. The frame is awaited
  // once, however often the window is hidden and shown again meanwhile.
  new FrameWaiter(context, window, QEvent::Show, [context, fn = std::move(fn)]() mutable {
    waitForFrame(context, std::move(fn));
  });
}

void afterFirstFrame(QWidget* widget, std::function<void()> fn) {
  if (widget->isVisible()) {
    postFrame(widget, std::move(fn));
    return;
  }
  new FrameWaiter(widget, widget, QEvent::Show,
                  [widget, fn = std::move(fn)]() mutable { postFrame(widget, std::move(fn)); });
}

}  // namespace meridale
