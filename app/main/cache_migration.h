#pragma once

#include <QCoro/QCoroTask>

namespace meridale {

class BoxStore;

/// Copies the entities, account and own-entity caches of the legacy boxes "entities",
/// "account" and "user_data" of `boxes` into VellStorage, once: a non-empty entities container
/// means it is done. Never fails: any failure is logged and the migration stops there.
QCoro::Task<> migrateCachesToLocalStorage(BoxStore& boxes);

}  // namespace meridale
