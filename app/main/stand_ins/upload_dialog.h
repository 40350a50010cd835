#pragma once

#include "app/services/cloud_storage/cloud_storage_service.h"

namespace meridale::stand_in {

/// Stands in for the upload progress sheet until it lands: shows nothing, waits for the
/// upload to end and then runs the follow-up. None when the upload was cancelled; a failed
/// upload throws FileStoreError.
QCoro::Task<UploadResult> uploadWithoutSheet(QWidget* context, std::shared_ptr<UploadTask> task,
                                             QByteArray bytes, UploadFollowUp followUp);

}  // namespace meridale::stand_in
