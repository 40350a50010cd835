/*
 * Splits tagged logging into an abstract set of calls and the class that implements it, so code
 * that logs can depend on the interface and be handed another implementation. The concrete logger
 * receives its type name and options once, at construction, and afterwards offers them only as
 * const references.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "packages/vell_logger/log_error.h"
#include "packages/vell_logger/logger_options.h"
#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// The calls of a scoped logger.
class ScopedLoggerApi {
 public:
  // Virtual so that an implementation can be destroyed through a pointer to this interface.
  virtual ~ScopedLoggerApi() = default;
  virtual void debug(std::string_view message) = 0;
  virtual void info(std::string_view message,
                    std::optional<nlohmann::ordered_json> data = std::nullopt) = 0;
  virtual void warning(std::string_view message) = 0;
  virtual void error(std::string_view message, std::optional<LogError> error = std::nullopt,
                     std::optional<StackTrace> stackTrace = std::nullopt) = 0;
};

/// A logger bound to a tag: messages read "[tag] message" and carry the tag as scope tag.
/// Made and cached by `VellLogger::withOptions`.
class ScopedLogger : public ScopedLoggerApi {
 public:
  // Both arguments are taken by value and moved into the members, so a temporary is not copied.
  ScopedLogger(std::string typeName, LoggerOptions options)
      : m_typeName(std::move(typeName)), m_options(std::move(options)) {}

  void debug(std::string_view message) override;
  // Default arguments follow the static type of the call, not the override that runs; keep them
  // equal to those of the interface.
  void info(std::string_view message,
            std::optional<nlohmann::ordered_json> data = std::nullopt) override;
  void warning(std::string_view message) override;
  void error(std::string_view message, std::optional<LogError> error = std::nullopt,
             std::optional<StackTrace> stackTrace = std::nullopt) override;

  // The reference lives only as long as this logger.
  const LoggerOptions& options() const { return m_options; }
  const std::string& typeName() const { return m_typeName; }
  const nlohmann::ordered_json& context() const { return m_context; }

 private:
  std::string tagged(std::string_view message) const;

  std::string m_typeName;
  LoggerOptions m_options;
  // Starts as an empty object, since a default-constructed JSON value would be null.
  nlohmann::ordered_json m_context = nlohmann::ordered_json::object();
};

}  // namespace meridale
