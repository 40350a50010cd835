/*
 * Forwards each call to VellLogger::logScoped with the stored type name, tag and context, varying
 * the level, the optional payloads and the final flag, which is true for warning and error only.
 */
#include "packages/vell_logger/scoped_logger.h"

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

// With the tag "sync", the message "done" becomes "[sync] done"; the tag is also passed on
// separately.
std::string ScopedLogger::tagged(std::string_view message) const {
  return "[" + m_options.tag + "] " + std::string(message);
}

void ScopedLogger::debug(std::string_view message) {
  VellLogger::logScoped(m_typeName, LogLevel::debug, tagged(message),
                        m_context.empty() ? nullptr : &m_context, nullptr, m_options.tag, nullptr,
                        nullptr, false);
}

// The address of data is passed even when the optional is empty, so the pointer alone does not
// show that there is data. It points to this call's own parameter and is valid only until the call
// returns.
void ScopedLogger::info(std::string_view message, std::optional<nlohmann::ordered_json> data) {
  VellLogger::logScoped(m_typeName, LogLevel::info, tagged(message),
                        m_context.empty() ? nullptr : &m_context, &data, m_options.tag, nullptr,
                        nullptr, false);
}

void ScopedLogger::warning(std::string_view message) {
  VellLogger::logScoped(m_typeName, LogLevel::warning, tagged(message),
                        m_context.empty() ? nullptr : &m_context, nullptr, m_options.tag, nullptr,
                        nullptr, true);
}

void ScopedLogger::error(std::string_view message, std::optional<LogError> error,
                         std::optional<StackTrace> stackTrace) {
  VellLogger::logScoped(m_typeName, LogLevel::error, tagged(message),
                        m_context.empty() ? nullptr : &m_context, nullptr, m_options.tag, &error,
                        &stackTrace, true);
}

}  // namespace meridale
