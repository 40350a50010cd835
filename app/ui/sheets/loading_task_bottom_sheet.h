#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "packages/tamsel/completer.h"
#include "platform/file_store/file_store.h"

class QLabel;
class QStackedLayout;

namespace meridale {

class SecondaryButton;
class KitIcon;
class UploadPreview;

/// What the upload sheet shows: the state of the task's last snapshot, then the follow-up's.
enum class UploadSheetSituation {
  noSnapshot,
  running,
  paused,
  canceled,
  error,
  followUpRunning,
  followUpFailed,
  done,
};

/// The progress sheet of an upload: follows the task's snapshots, runs the follow-up once the
/// upload succeeded and closes with its result; Cancel (and the error states) close with none.
class LoadingTaskBottomSheet : public QWidget {
  Q_OBJECT
 public:
  /// The follow-up with its result carried as a QVariant (invalid = none). It completes the
  /// completer with the result; a task that ends without doing so completes it with its value.
  using FollowUp = std::function<QCoro::Task<QVariant>(Completer<QVariant>)>;

  static constexpr int kIconSize = 100;
  static constexpr int kPreviewSize = 104;
  static constexpr int kAvatarRadius = 50;

  /// `context` gives the theme and the language; `bytes` are the uploaded picture.
  LoadingTaskBottomSheet(QWidget* context, std::shared_ptr<UploadTask> task, QByteArray bytes,
                         FollowUp followUp);
  ~LoadingTaskBottomSheet() override;

  UploadSheetSituation situation() const;
  /// Cancels the upload, then closes the sheet with none.
  QCoro::Task<> cancel();

 private:
  void onSnapshot(const UploadSnapshot& snapshot);
  void onStreamFailed();
  QCoro::Task<> runFollowUp();
  void refresh();

  // Gives the theme and the language until the sheet is in the window.
  QPointer<QWidget> m_context;
  std::shared_ptr<UploadTask> m_task;
  FollowUp m_followUp;
  QMetaObject::Connection m_subscriber;
  QMetaObject::Connection m_streamFailure;
  std::optional<UploadSnapshot> m_snapshot;
  bool m_busy = false;
  std::optional<QString> m_followUpError;
  Completer<QVariant> m_completer;

  QLabel* m_title;
  QStackedLayout* m_body;
  KitIcon* m_icon;
  UploadPreview* m_preview;
  QLabel* m_message;
  SecondaryButton* m_cancel;
};

/// Shows the sheet over `context` as the application's bottom sheet, which neither a barrier tap
/// nor a drag closes, and returns the value it closes with (invalid = none). Throws
/// std::invalid_argument without a view.
QCoro::Task<QVariant> showLoadingTaskBottomSheet(QWidget* context, std::shared_ptr<UploadTask> task,
                                                 QByteArray bytes,
                                                 LoadingTaskBottomSheet::FollowUp followUp);

/// The sheet for a follow-up of any result type `T` whose default value means none.
template <class T>
QCoro::Task<T> uploadDialog(QWidget* context, std::shared_ptr<UploadTask> task, QByteArray bytes,
                            std::function<QCoro::Task<T>(Completer<T>)> followUp) {
  LoadingTaskBottomSheet::FollowUp erased =
      [followUp = std::move(followUp)](Completer<QVariant> outer) -> QCoro::Task<QVariant> {
    Completer<T> inner;
    T value = co_await followUp(inner);
    if (!inner.isCompleted()) inner.complete(value);
    const QVariant result = QVariant::fromValue(co_await inner.future());
    if (!outer.isCompleted()) outer.complete(result);
    co_return result;
  };
  const QVariant result = co_await showLoadingTaskBottomSheet(context, std::move(task),
                                                              std::move(bytes), std::move(erased));
  co_return result.isValid() ? result.value<T>() : T{};
}

}  // namespace meridale
