/*
 * Turns an exception pointer into display text and writes that text, with an optional stack trace,
 * to the debug log under the name of the mixin that reported the error.
 */
#include "packages/operations/operation_log.h"

#include "packages/operations/operation_state.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace logger_names {
// Tag types, declared but never defined: they serve only as template arguments that pick the
// logger.
class AsyncOperationMixin;
class StreamOperationMixin;
}  // namespace logger_names

QString operationErrorText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("null");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void logOperationError(OperationLog log, const QString& message, const std::exception_ptr& error,
                       const std::optional<QString>& stackTrace) {
  nlohmann::ordered_json data = {{"error", operationErrorText(error).toStdString()}};
  // The key is left out when there is no trace, whereas a null error is still logged, as the text
  // "null".
  if (stackTrace) data["stackTrace"] = stackTrace->toStdString();
  const std::string text = message.toStdString();
  if (log == OperationLog::async)
    VellLogger::debug<logger_names::AsyncOperationMixin>(text, {.data = std::move(data)});
  else
    VellLogger::debug<logger_names::StreamOperationMixin>(text, {.data = std::move(data)});
}

}  // namespace meridale
