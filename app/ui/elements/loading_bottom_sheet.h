#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

#include "packages/tamsel/detached_task.h"

namespace meridale {

/// What a loading sheet's work ended with: exactly one side is set once the work ended,
/// neither when the caller's view was gone before a sheet could be shown.
template <class T>
struct LoadingSheetResult {
  std::optional<T> value;
  std::exception_ptr error;
};

namespace loading_sheet {

inline constexpr qint64 kShowDelayMs = 2;
inline constexpr const char* kDelaying = "Delaying display of loading bottom sheet by ";
/// The 2 ms delay as a duration's text: hours, minutes, seconds and microseconds.
inline constexpr const char* kDelayText = "0:00:00.002000";
inline constexpr const char* kSkipping =
    "Future finished before given delay for showing loading bottom sheet. Skipping...";
inline constexpr const char* kShowing = "Showing loading bottom sheet";

/// The running work as the sheet sees it: whether it ended and with which error.
class Work : public QObject {
  Q_OBJECT
 public:
  bool finished() const { return m_finished; }
  std::exception_ptr error() const { return m_error; }
  /// Marks the work ended, printing `error` with its stack trace when it failed.
  void finish(std::exception_ptr error);

 signals:
  void ended();

 private:
  bool m_finished = false;
  std::exception_ptr m_error;
};

/// Waits the short delay, then shows the sheet over `context` until the work ended. True
/// when the work's outcome is the answer, false when the caller's view went away first.
QCoro::Task<bool> runSheet(QPointer<QWidget> context, std::shared_ptr<Work> work, QString message);

template <class T>
QCoro::Task<> observe(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> value,
                      std::shared_ptr<Work> work) {
  std::exception_ptr error;
  try {
    value->emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  work->finish(error);
}

}  // namespace loading_sheet

/// Runs `work` behind a modal sheet with a spinner and `message`, so the page cannot be used
/// until it ends, and answers its value or error. Work that ends within 2 ms shows no sheet.
/// A failing work never throws here: its error comes back in the result.
template <class T>
QCoro::Task<LoadingSheetResult<T>> showLoadingBottomSheet(QWidget* context, QCoro::Task<T> work,
                                                          QString message) {
  QPointer<QWidget> caller = context;
  auto value = std::make_shared<std::optional<T>>();
  auto state = std::make_shared<loading_sheet::Work>();
  startDetached(loading_sheet::observe(std::move(work), value, state));
  const bool answered = co_await loading_sheet::runSheet(caller, state, std::move(message));
  if (!answered) co_return LoadingSheetResult<T>{};
  co_return LoadingSheetResult<T>{std::move(*value), state->error()};
}

/// The sheet's content: a spinner above the centred message. It cannot be dragged, tapped
/// away or closed with Escape while the work runs, and closes its own sheet one frame after
/// the work ended. Shown only by showLoadingBottomSheet.
class LoadingBottomSheet : public QWidget {
  Q_OBJECT
 public:
  LoadingBottomSheet(QString message, std::shared_ptr<loading_sheet::Work> work, QWidget* context);
  bool finished() const { return m_finished; }

 private:
  void onEnded();

  std::shared_ptr<loading_sheet::Work> m_work;
  bool m_finished = false;
};

}  // namespace meridale
