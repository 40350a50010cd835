/*
 * Wraps Qt's event delivery so that an exception thrown by a handler is caught here, logged, and
 * then passed to the unhandled-error observer instead of unwinding through the event loop.
 */
#include "app/services/crash_reporting/meridale_application.h"

#include "packages/tamsel/unhandled_error.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

MeridaleApplication::MeridaleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool MeridaleApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Described inside the catch block, while std::current_exception() still refers to the
    // handler's exception.
    const UnhandledError error =
        describeUnhandledError("MeridaleApplication", std::current_exception());
    VellLogger::error<MeridaleApplication>(error.message, {.error = LogError(error.message),
                                                           .stackTrace = error.stackTrace,
                                                           .skipCrashReporting = true});
    notifyUnhandledError(error);
    return false;
  }
}

}  // namespace meridale
