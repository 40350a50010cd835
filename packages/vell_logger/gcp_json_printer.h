/*
 * Gives the shared JSON printer base its Google Cloud key names, severity words and reserved keys.
 */
#pragma once

#include <array>

#include "packages/vell_logger/cloud_json_printer_base.h"

namespace meridale {

/// JSON lines for Google Cloud's log collector.
class GcpJsonPrinter : public CloudJsonPrinterBase {
 public:
  using CloudJsonPrinterBase::CloudJsonPrinterBase;

  nlohmann::ordered_json levelValue(LogLevel level) const override {
    switch (level) {
      // Trace has no word of its own here, so trace and debug entries both come out as "DEBUG" and
      // cannot be told apart by severity.
      case LogLevel::trace:
      case LogLevel::debug:
        return "DEBUG";
      case LogLevel::info:
        return "INFO";
      case LogLevel::warning:
        return "WARNING";
      case LogLevel::error:
        return "ERROR";
      case LogLevel::fatal:
        return "CRITICAL";
    }
    return "DEBUG";
  }

 protected:
  std::string_view levelKey() const override { return "severity"; }
  std::string_view timeKey() const override { return "timestamp"; }
  std::span<const std::string_view> reservedKeys() const override { return kReserved; }
  bool nestsContext() const override { return false; }

 private:
  // The names returned by levelKey and timeKey are repeated in this list, so renaming either means
  // changing it here too.
  static constexpr std::array<std::string_view, 7> kReserved = {
      "severity", "message", "timestamp", "logger", "data", "error", "stackTrace"};
};

}  // namespace meridale
