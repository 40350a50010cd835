#pragma once

#include <QLoggingCategory>

namespace meridale {

// The store's log lines carry the logger name "BoxStore".
Q_DECLARE_LOGGING_CATEGORY(lcBoxStore)

}  // namespace meridale
