#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace meridale {

/// The mixin that writes an entry; it picks the logger name ("AsyncOperationMixin" or
/// "StreamOperationMixin").
enum class OperationLog { async, stream };

constexpr OperationLog asyncOperationLog() { return OperationLog::async; }
constexpr OperationLog streamOperationLog() { return OperationLog::stream; }

/// Writes the diagnostic entry of a newly set error state at debug level under the mixin's
/// logger name: the message, with the error and the stack trace in the data.
void logOperationError(OperationLog log, const QString& message, const std::exception_ptr& error,
                       const std::optional<QString>& stackTrace);

}  // namespace meridale
