#pragma once

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

// The store's log lines carry the logger name "BoxStore": log them through
// `VellLogger::warning<BoxStore>`.
class BoxStore;

}  // namespace meridale
