/*
 * Defines the Qt logging category that carries the name "BoxStore".
 */
#include "platform/box_store/box_store_log.h"

namespace meridale {

Q_LOGGING_CATEGORY(lcBoxStore, "BoxStore")

}  // namespace meridale
