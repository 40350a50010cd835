#pragma once

#include <QCoro/QCoroTask>

// Seams for the shell services not built yet (the place-search backend client). Each is one
// call that does nothing yet; start-up calls it where its step is.

namespace meridale::stand_in {

/// The place-search backend client.
inline QCoro::Task<> initBackendClient() { co_return; }

}  // namespace meridale::stand_in
