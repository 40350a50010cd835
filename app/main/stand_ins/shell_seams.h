#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Seams for the shell services that other issues build (backend client, window utilities).
// Each is one call that does nothing yet; start-up calls them where their step is.

namespace meridale::stand_in {

/// The place-search backend client.
inline QCoro::Task<> initBackendClient() { co_return; }

inline QCoro::Task<> cacheWindowToolbarHeight() { co_return; }

}  // namespace meridale::stand_in
