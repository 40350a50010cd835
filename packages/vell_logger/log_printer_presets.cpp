/*
 * Chooses and builds a printer for the place the process runs in. The automatic path detects the
 * environment, then forEnvironment dispatches on the variant's alternative to one of the preset
 * builders. Terminal and CI presets are assembled from decorators, while the cloud presets are
 * JSON printers. Each call builds a new printer that the caller owns.
 */
#include "packages/vell_logger/log_printer_presets.h"

#include <algorithm>

#include "packages/vell_logger/aws_json_printer.h"
#include "packages/vell_logger/azure_json_printer.h"
#include "packages/vell_logger/gcp_json_printer.h"

namespace meridale {

namespace {
constexpr int kDefaultWidth = 120;
constexpr int kMinWidth = 40;
constexpr int kMaxWidth = 1024;
}  // namespace

std::unique_ptr<LogPrinter> LogPrinterPresets::automatic() {
  // Detection runs once per thread, on that thread's first call; later changes to the environment
  // variables are not noticed there.
  thread_local const RuntimeEnvironment environment = EnvironmentDetector::detect();
  return forEnvironment(environment);
}

std::unique_ptr<LogPrinter> LogPrinterPresets::forEnvironment(
    const RuntimeEnvironment& environment) {
  if (const auto* human = std::get_if<HumanEnvironment>(&environment))
    return LogPrinterPresets::human(human->capabilities);
  if (std::holds_alternative<CiEnvironment>(environment)) return ci();
  if (std::holds_alternative<GcpEnvironment>(environment)) return gcp();
  if (std::holds_alternative<AwsEnvironment>(environment)) return aws();
  // Azure is the one alternative left at this point. A new kind added to the variant would also
  // end up here unless it gets its own test above.
  return azure();
}

std::unique_ptr<ComposablePrinter> LogPrinterPresets::human(
    const TerminalCapabilities& capabilities) {
  // The box needs both escapes and a terminal, whereas colours below need only escapes, so output
  // with ansi but no tty is coloured and unboxed.
  const bool box = capabilities.ansi && capabilities.tty;
  // A width of 20 becomes 40, 5000 becomes 1024 and an unknown one 120. The result matters only
  // when the box is drawn.
  const int width = std::clamp(capabilities.width.value_or(kDefaultWidth), kMinWidth, kMaxWidth);
  std::vector<std::shared_ptr<const LogDecorator>> decorators;
  if (!capabilities.ansi) decorators.push_back(std::make_shared<TimestampDecorator>());
  decorators.push_back(std::make_shared<EmojiDecorator>());
  if (box) decorators.push_back(std::make_shared<BoxDecorator>(width));
  if (capabilities.ansi) decorators.push_back(std::make_shared<AnsiColorDecorator>());
  decorators.push_back(std::make_shared<PrefixDecorator>());
  return std::make_unique<ComposablePrinter>(std::move(decorators));
}

std::unique_ptr<ComposablePrinter> LogPrinterPresets::ci() {
  return std::make_unique<ComposablePrinter>(std::vector<std::shared_ptr<const LogDecorator>>{
      std::make_shared<TimestampDecorator>(), std::make_shared<PrefixDecorator>()});
}

std::unique_ptr<LogPrinter> LogPrinterPresets::gcp() { return std::make_unique<GcpJsonPrinter>(); }

std::unique_ptr<LogPrinter> LogPrinterPresets::aws() { return std::make_unique<AwsJsonPrinter>(); }

std::unique_ptr<LogPrinter> LogPrinterPresets::azure() {
  return std::make_unique<AzureJsonPrinter>();
}

}  // namespace meridale
