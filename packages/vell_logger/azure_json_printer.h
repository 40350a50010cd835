/*
 * Supplies Azure's key names and numeric severities to the shared JSON line builder.
 */
#pragma once

#include <array>

#include "packages/vell_logger/cloud_json_printer_base.h"

namespace meridale {

/// JSON lines for Azure's log collector; extra context nests under "customDimensions".
class AzureJsonPrinter : public CloudJsonPrinterBase {
 public:
  using CloudJsonPrinterBase::CloudJsonPrinterBase;

  nlohmann::ordered_json levelValue(LogLevel level) const override {
    // Trace and debug share 0, so the two cannot be told apart in the output.
    switch (level) {
      case LogLevel::trace:
      case LogLevel::debug:
        return 0;
      case LogLevel::info:
        return 1;
      case LogLevel::warning:
        return 2;
      case LogLevel::error:
        return 3;
      case LogLevel::fatal:
        return 4;
    }
    // Reached only by a value outside the enum, which then counts as the lowest severity.
    return 0;
  }

 protected:
  std::string_view levelKey() const override { return "severityLevel"; }
  std::string_view timeKey() const override { return "time"; }
  std::span<const std::string_view> reservedKeys() const override { return kReserved; }
  bool nestsContext() const override { return true; }

 private:
  // These names are filtered out of the context even though it is nested: a context entry "error"
  // is dropped, not moved under "customDimensions".
  static constexpr std::array<std::string_view, 8> kReserved = {
      "time",   "severityLevel", "message", "customDimensions",
      "logger", "data",          "error",   "stackTrace"};
};

}  // namespace meridale
