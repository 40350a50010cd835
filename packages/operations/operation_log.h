#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>
#include <optional>

namespace meridale {

Q_DECLARE_LOGGING_CATEGORY(asyncOperationLog)
Q_DECLARE_LOGGING_CATEGORY(streamOperationLog)

/// Writes the diagnostic entry of a newly set error state: the message, then the error and the
/// stack trace, at debug level under the mixin's category.
void logOperationError(const QLoggingCategory& category, const QString& message,
                       const std::exception_ptr& error, const std::optional<QString>& stackTrace);

}  // namespace meridale
