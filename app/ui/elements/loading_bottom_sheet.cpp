/*
 * Shows a modal spinner sheet over a view while a task runs, unless the task ends within a short
 * delay. The task's side and the sheet share one Work object: finishing it stores the outcome and
 * emits a signal, on which the sheet closes itself and lets runSheet() continue. The bool that
 * comes back tells the caller whether to read that outcome or to return an empty result.
 */
#include "app/ui/elements/loading_bottom_sheet.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/unhandled_error.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace loading_sheet {

namespace {

void printError(const std::exception_ptr& error) {
  const UnhandledError described = describeUnhandledError({}, error);
  qDebug().noquote() << QString::fromStdString(described.message);
  qDebug().noquote() << QString::fromStdString(described.stackTrace.toString());
}

QCoro::Task<> wait(AnimationClock* clock, qint64 ms) {
  Completer<void> done;
  clock->callAfter(ms, clock, [done]() mutable { done.complete(); });
  co_await done.future();
}

}  // namespace

// Only the first call counts. The error and the flag are stored before the signal goes out, so
// that whoever reacts to it finds the final state.
void Work::finish(std::exception_ptr error) {
  if (m_finished) return;
  if (error) printError(error);
  m_error = error;
  m_finished = true;
  emit ended();
}

QCoro::Task<bool> runSheet(QPointer<QWidget> context, std::shared_ptr<Work> work, QString message) {
  qDebug().noquote() << QString::fromLatin1(kDelaying) + QLatin1String(kDelayText);
  co_await wait(context ? AnimationClock::of(context) : AnimationClock::systemClock(),
                kShowDelayMs);
  // Tested before the view is: work that ended in time counts even if the view has gone meanwhile.
  if (work->finished()) {
    qDebug().noquote() << kSkipping;
    co_return true;
  }
  // During the wait the view may have been destroyed, which clears the QPointer, or hidden.
  if (!context || !context->isVisible()) co_return false;
  qDebug().noquote() << kShowing;
  auto* sheet = new LoadingBottomSheet(std::move(message), work, context);
  StupidSheetOptions options;
  options.barrierDismissible = false;
  options.draggable = false;
  const QVariant closed =
      co_await showStupidBottomSheet([sheet] { return sheet; }, context, std::move(options));
  // Destroyed open (its window went) before the work ended: nobody saw an outcome.
  co_return closed.isValid() && work->finished();
}

}  // namespace loading_sheet

LoadingBottomSheet::LoadingBottomSheet(QString message, std::shared_ptr<loading_sheet::Work> work,
                                       QWidget* context)
    : m_work(std::move(work)) {
  // The sheet has no parent at this point, so the theme is looked up from the calling view.
  const AppTheme& theme = ThemeProvider::themeOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 32, 24, 32);
  column->setSpacing(16);
  auto* spinner = new Spinner(theme.colors.primary);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  auto* label = new QLabel(message);
  label->setObjectName("message");
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  label->setFont(theme.bodyMedium.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  label->setPalette(palette);
  column->addWidget(label);
  connect(m_work.get(), &loading_sheet::Work::ended, this, &LoadingBottomSheet::onEnded);
  // A signal sent before the connection is not repeated, so work that has already ended is handled
  // here. Queueing the call lets the constructor return before closing begins.
  if (m_work->finished())
    QMetaObject::invokeMethod(
        this, [this] { onEnded(); }, Qt::QueuedConnection);
}

void LoadingBottomSheet::onEnded() {
  // The signal and the queued call can both arrive; the second must not close again.
  if (m_finished) return;
  m_finished = true;
  update();
  // Closes this sheet, never whatever lies on top of it: a dialog opened above survives.
  postFrame(this, [this] { ModalEntry::closeFrom(this, true); });
}

}  // namespace meridale
