#include "app/main/stand_ins/upload_dialog.h"

namespace meridale::stand_in {

QCoro::Task<UploadResult> uploadWithoutSheet(QWidget* context, std::shared_ptr<UploadTask> task,
                                             QByteArray bytes, UploadFollowUp followUp) {
  // True when stored, false when cancelled.
  Completer<bool> ended;
  auto settle = [ended](const UploadSnapshot& snapshot) mutable {
    if (ended.isCompleted()) return;
    if (snapshot.state == UploadState::success) ended.complete(true);
    if (snapshot.state == UploadState::canceled) ended.complete(false);
  };
  // Lives as long as this wait, so the connections end with it.
  QObject waiting;
  QObject::connect(task.get(), &UploadTask::snapshot, &waiting, settle);
  QObject::connect(
      task.get(), &UploadTask::failed, &waiting, [ended](const QString& error) mutable {
        if (ended.isCompleted()) return;
        ended.completeError(
            std::make_exception_ptr(FileStoreError("upload-failed", error.toStdString())));
      });
  const UploadSnapshot now = task->current();
  // A refused path fails the task before anyone could listen.
  if (now.state == UploadState::error)
    throw FileStoreError("upload-failed", "Storing " + now.path + " failed");
  settle(now);
  if (!co_await ended.future()) co_return std::nullopt;
  co_return co_await followUp(Completer<UploadResult>());
}

}  // namespace meridale::stand_in
