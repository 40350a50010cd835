#pragma once

#include <memory>

#include "packages/vell_logger/composable_printer.h"
#include "packages/vell_logger/environment_detector.h"
#include "packages/vell_logger/log_printer.h"

namespace meridale {

/// The printers for each runtime environment.
class LogPrinterPresets {
 public:
  /// A new printer for this worker's environment, detected on the first call and kept.
  static std::unique_ptr<LogPrinter> automatic();
  /// The printer for the given environment.
  static std::unique_ptr<LogPrinter> forEnvironment(const RuntimeEnvironment& environment);
  /// A terminal printer: timestamp without colours, emoji, a box (width clamped to 40..1024,
  /// 120 when unknown) on a colour terminal, colours, prefix.
  static std::unique_ptr<ComposablePrinter> human(const TerminalCapabilities& capabilities);
  /// Timestamp and prefix.
  static std::unique_ptr<ComposablePrinter> ci();
  static std::unique_ptr<LogPrinter> gcp();
  static std::unique_ptr<LogPrinter> aws();
  static std::unique_ptr<LogPrinter> azure();
};

}  // namespace meridale
