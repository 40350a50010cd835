#pragma once

#include <array>

#include "packages/vell_logger/cloud_json_printer_base.h"

namespace meridale {

/// JSON lines for AWS's log collector.
class AwsJsonPrinter : public CloudJsonPrinterBase {
 public:
  using CloudJsonPrinterBase::CloudJsonPrinterBase;

  nlohmann::ordered_json levelValue(LogLevel level) const override {
    switch (level) {
      case LogLevel::trace:
        return "TRACE";
      case LogLevel::debug:
        return "DEBUG";
      case LogLevel::info:
        return "INFO";
      case LogLevel::warning:
        return "WARN";
      case LogLevel::error:
        return "ERROR";
      case LogLevel::fatal:
        return "FATAL";
    }
    return "TRACE";
  }

 protected:
  std::string_view levelKey() const override { return "level"; }
  std::string_view timeKey() const override { return "timestamp"; }
  std::span<const std::string_view> reservedKeys() const override { return kReserved; }
  bool nestsContext() const override { return false; }

 private:
  static constexpr std::array<std::string_view, 7> kReserved = {
      "level", "message", "timestamp", "logger", "data", "error", "stackTrace"};
};

}  // namespace meridale
