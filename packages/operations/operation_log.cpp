#include "packages/operations/operation_log.h"

#include "packages/operations/operation_state.h"

namespace meridale {

Q_LOGGING_CATEGORY(asyncOperationLog, "AsyncOperationMixin")
Q_LOGGING_CATEGORY(streamOperationLog, "StreamOperationMixin")

QString exceptionText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("null");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void logOperationError(const QLoggingCategory& category, const QString& message,
                       const std::exception_ptr& error, const std::optional<QString>& stackTrace) {
  QString text = message + QLatin1Char('\n') + exceptionText(error);
  if (stackTrace) text += QLatin1Char('\n') + *stackTrace;
  qCDebug(category).noquote() << text;
}

}  // namespace meridale
