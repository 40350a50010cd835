#include "app/ui/kit/frame_callbacks.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>

namespace meridale {

namespace {

// Waits for one event of `type` on `watched`, then queues `fn` so that it runs once the
// event (the paint) has been handled. Lives as a child of `context`, so it dies with it.
class FrameWaiter final : public QObject {
 public:
  FrameWaiter(QWidget* context, QObject* watched, QEvent::Type type, std::function<void()> fn)
      : QObject(context), m_watched(watched), m_type(type), m_fn(std::move(fn)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_watched && event->type() == m_type) {
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this,
          [this] {
            auto fn = std::move(m_fn);
            deleteLater();
            fn();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPointer<QObject> m_watched;
  QEvent::Type m_type;
  std::function<void()> m_fn;
};

}  // namespace

void postFrame(QWidget* context, std::function<void()> fn) {
  QWidget* window = context->window();
  if (QWindow* handle = window->windowHandle(); handle && window->isVisible()) {
    // A widget window paints its dirty region when it handles an update request.
    new FrameWaiter(context, handle, QEvent::UpdateRequest, std::move(fn));
    handle->requestUpdate();
    return;
  }
  // Not on screen yet: wait until it is, then for its next paint. The waiter is a child
  // of the context, so the context is alive when the waiter runs.
  new FrameWaiter(context, window, QEvent::Show,
                  [context, fn = std::move(fn)]() mutable { postFrame(context, std::move(fn)); });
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
