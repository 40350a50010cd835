#include "app/pages/entity/add/two_page_view.h"

#include <QApplication>
#include <QPointer>

#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {

// Finishes a slide's wait once the event loop is back, so the waiting page never resumes
// inside a destructor.
void finishLater(Completer<void> done) {
  QMetaObject::invokeMethod(
      qApp,
      [done]() mutable {
        if (!done.isCompleted()) done.complete();
      },
      Qt::QueuedConnection);
}

}  // namespace

TwoPageView::TwoPageView(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent), m_first(first), m_second(second) {
  m_first->setParent(this);
  m_second->setParent(this);
  m_second->hide();
  place();
}

TwoPageView::~TwoPageView() { releasePending(); }

AnimationController& TwoPageView::controller() {
  // Made on first use: the clock is found above the view once it sits in its window.
  if (!m_controller) {
    m_controller = std::make_unique<AnimationController>(AnimationClock::of(this), kSlideMs);
    connect(m_controller.get(), &AnimationController::valueChanged, this, [this] { place(); });
    connect(m_controller.get(), &AnimationController::runCompleted, this, [this] {
      place();
      releasePending();
    });
  }
  return *m_controller;
}

double TwoPageView::position() const {
  return m_controller ? Curves::easeInOut().valueForProgress(m_controller->value()) : 0.0;
}

QCoro::Task<> TwoPageView::animateTo(int page) {
  AnimationController& slide = controller();
  const double target = page == 0 ? 0.0 : 1.0;
  if (slide.value() == target) co_return;
  releasePending();
  m_pending.emplace();
  Completer<void> done = *m_pending;
  m_first->show();
  m_second->show();
  if (target == 1.0)
    slide.forward();
  else
    slide.reverse();
  auto waiting = done.future();
  co_await std::move(waiting);
}

void TwoPageView::releasePending() {
  if (m_pending) finishLater(*std::exchange(m_pending, std::nullopt));
}

void TwoPageView::resizeEvent(QResizeEvent*) { place(); }

void TwoPageView::place() {
  const double at = position();
  const int w = width();
  m_first->setGeometry(qRound(-at * w), 0, w, height());
  m_second->setGeometry(qRound((1.0 - at) * w), 0, w, height());
  if (m_controller && m_controller->isAnimating()) return;
  // At rest the hidden page gives up the focus to the view, never to a widget of the other
  // page (the location field would open its search on it).
  QWidget* hidden = at >= 1.0 ? m_first : at <= 0.0 ? m_second : nullptr;
  if (!hidden || hidden->isHidden()) return;
  if (QWidget* focused = QApplication::focusWidget(); focused && hidden->isAncestorOf(focused))
    setFocus();
  hidden->hide();
}

}  // namespace meridale
