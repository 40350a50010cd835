#pragma once

#include <memory>

#include "server/account_storage.h"
#include "server/document_storage.h"
#include "server/file_storage.h"
#include "server/pg_connection.h"
#include "server/push_hub.h"

namespace meridale {

/// One database connection and the stores that work on it: each worker thread holds one,
/// so no two threads ever share a connection.
struct CloudBackend {
  std::unique_ptr<PgConnection> db;
  std::unique_ptr<DocumentStorage> documents;
  std::unique_ptr<AccountStorage> accounts;
  std::unique_ptr<FileStorage> files;
  std::unique_ptr<PushHub> push;
};

}  // namespace meridale
