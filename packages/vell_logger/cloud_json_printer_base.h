#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packages/vell_logger/log_printer.h"
#include "packages/vell_logger/standard_output.h"

namespace meridale {

/// Writes each entry as one line of compact JSON in a cloud log collector's form.
/// The kinds differ in two key names, the severity values, the reserved keys and where
/// extra context goes.
class CloudJsonPrinterBase : public LogPrinter {
 public:
  using Output = std::function<void(const std::string& line)>;

  explicit CloudJsonPrinterBase(Output output = standardPrint) : m_output(std::move(output)) {}

  /// Exactly one line: the entry's JSON text.
  std::vector<std::string> format(const LogEntry& entry) const;
  /// Writes the line of `format`.
  void log(const LogEntry& entry) override;

  /// The severity value of the level in this printer's form.
  virtual nlohmann::ordered_json levelValue(LogLevel level) const = 0;

  /// True for "dynamic", "Object" and "Null", which are never written as "logger".
  static bool isGenericLoggerName(std::string_view name);

 protected:
  virtual std::string_view levelKey() const = 0;
  virtual std::string_view timeKey() const = 0;
  virtual std::span<const std::string_view> reservedKeys() const = 0;
  /// Whether extra context goes under "customDimensions" instead of the top level.
  virtual bool nestsContext() const = 0;

 private:
  std::string formatLine(const LogEntry& entry) const;

  Output m_output;
};

}  // namespace meridale
