/*
 * Supplies the key names and level words for AWS lines, with extra context placed at the top
 * level.
 */
#pragma once

#include <array>

#include "packages/vell_logger/cloud_json_printer_base.h"
#include "packages/vell_logger/log_level.h"

namespace meridale {

/// JSON lines for AWS's log collector.
class AwsJsonPrinter : public CloudJsonPrinterBase {
 public:
  using CloudJsonPrinterBase::CloudJsonPrinterBase;

  nlohmann::ordered_json levelValue(LogLevel level) const override { return levelWord(level); }

 protected:
  std::string_view levelKey() const override { return "level"; }
  std::string_view timeKey() const override { return "timestamp"; }
  std::span<const std::string_view> reservedKeys() const override { return kReserved; }
  bool nestsContext() const override { return false; }

 private:
  // Context entries with these names are dropped. Fields such as "logger" or "error" are sometimes
  // left out, and a context value could otherwise pose as them.
  static constexpr std::array<std::string_view, 7> kReserved = {
      "level", "message", "timestamp", "logger", "data", "error", "stackTrace"};
};

}  // namespace meridale
