/*
 * Runs one asynchronous action per press and shows its progress as a mark beside the child widget.
 * A tap starts trigger(), which moves the state to loading, awaits the action, shows success or
 * error, and starts a timer back to idle. setState() is the one place that changes the state,
 * swapping the mark and rebuilding the well's options. A counter, raised by each run and by new
 * options that clear a mark, tells a timer whether its outcome is still current.
 */
#include "app/ui/elements/vell_async_button.h"

#include <QHBoxLayout>
#include <QPointer>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/elements/well_content_style.h"
#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/sized_box.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {

constexpr int kMarkSide = 16;
constexpr int kMarkGap = 8;

}  // namespace

QString toString(AsyncButtonState state) {
  switch (state) {
    case AsyncButtonState::idle:
      return "AsyncButtonState.idle";
    case AsyncButtonState::loading:
      return "AsyncButtonState.loading";
    case AsyncButtonState::success:
      return "AsyncButtonState.success";
    case AsyncButtonState::error:
      return "AsyncButtonState.error";
  }
  // Reached only by a value outside the enumerators; gives a null string.
  return {};
}

VellAsyncButton::VellAsyncButton(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_content = new QWidget;
  auto* row = new QHBoxLayout(m_content);
  // 8 around the row plus 4 around the whole across, 12 above and below.
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(0);
  row->addStretch();
  m_mark = new AnimatedSwitcher(AnimatedSwitcher::Transition::scaleFade, kSwitchMs, m_content);
  m_mark->setCurve(Curves::easeOutQuart());
  m_mark->setAnimatesSize(true);
  // Placed without animation, so the button does not animate when it first appears.
  m_mark->setCurrent(markFor(AsyncButtonState::idle), false);
  row->addWidget(m_mark);
  if (child) row->addWidget(child, 1);
  row->addStretch();
  m_well = new VellWell(m_content, {}, this);
  outer->addWidget(m_well);
  // Comes last because it uses the content, the mark and the well created above.
  setOptions(std::move(options));
}

QColor VellAsyncButton::foreground() const {
  return m_options.foregroundColor.value_or(textButtonForeground(ThemeProvider::themeOf(this)));
}

QWidget* VellAsyncButton::markFor(AsyncButtonState state) const {
  // Idle takes no room, so the child moves over when a mark of 24 by 16 comes in.
  if (state == AsyncButtonState::idle) return new SizedBox({0, 0});
  auto* box = new SizedBox({kMarkSide + kMarkGap, kMarkSide});
  // Keeps the gap between mark and child. Left to right, the mark covers 0 to 16 and the gap 16 to
  // 24; right to left, the gap covers 0 to 8 and the mark 8 to 24.
  const QRect at(layoutDirection() == Qt::RightToLeft ? kMarkGap : 0, 0, kMarkSide, kMarkSide);
  if (state == AsyncButtonState::loading) {
    // The spinner's own default is the primary colour.
    auto* spinner = new Spinner(
        m_options.foregroundColor.value_or(ThemeProvider::colorSchemeOf(this).primary), box);
    spinner->setGeometry(at);
  } else {
    auto* icon =
        new KitIcon(state == AsyncButtonState::success ? "check" : "error", kMarkSide, {}, box);
    icon->setGeometry(at);
    box->setObjectName(state == AsyncButtonState::success ? "success" : "error");
  }
  return box;
}

void VellAsyncButton::setOptions(Options options) {
  m_options = std::move(options);
  applyWellContentStyle(m_content, foreground(), ThemeProvider::themeOf(this));
  // A new action sends a shown mark back at once; a running one keeps its state.
  if (m_state == AsyncButtonState::success || m_state == AsyncButtonState::error) {
    ++m_outcome;
    setState(AsyncButtonState::idle);
  } else {
    // Same state, so the mark stays as it is, but the well receives the new background colour.
    setState(m_state);
  }
}

void VellAsyncButton::setState(AsyncButtonState state) {
  m_state = state;
  // Avoids building a new mark, and restarting its transition, when only the options changed.
  if (state != m_shownMark) {
    m_shownMark = state;
    m_mark->setCurrent(markFor(state));
  }
  VellWell::Options well;
  // Only idle gets a tap handler, so presses are ignored while the action runs and while its
  // outcome is shown.
  if (state == AsyncButtonState::idle) well.onTap = [this] { startDetached(trigger()); };
  well.color = m_options.backgroundColor;
  WellDecoration rounded;
  rounded.radii = allCorners(16);
  well.decoration = rounded;
  m_well->setOptions(std::move(well));
}

QCoro::Task<> VellAsyncButton::trigger() {
  // The action of this press, kept even if a rebuild brings a new one.
  const AsyncButtonAction action = m_options.onPressed;
  // The button may be destroyed while the action runs; the coroutine goes on and must then leave
  // the members alone.
  QPointer<VellAsyncButton> self(this);
  // Makes a timer left from an earlier outcome stale, so it cannot reset this run.
  ++m_outcome;
  setState(AsyncButtonState::loading);
  bool succeeded = false;
  std::exception_ptr failure;
  try {
    succeeded = co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    self->setState(succeeded && !failure ? AsyncButtonState::success : AsyncButtonState::error);
    self->resetTimer();
  }
  // Rethrown only after the error mark is up, and also when the button is gone, so the failure
  // still reaches the awaiting code.
  if (failure) std::rethrow_exception(failure);
}

void VellAsyncButton::resetTimer() {
  // Suppose the counter is 5 here. If new options or another run raise it to 6 before the timer
  // fires, the comparison fails and the state is left alone.
  const quint64 outcome = m_outcome;
  AnimationClock::of(this)->callAfter(kOutcomeMs, this, [this, outcome] {
    if (outcome == m_outcome) setState(AsyncButtonState::idle);
  });
}

}  // namespace meridale
