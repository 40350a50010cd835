#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "packages/core/timezone_model.h"
#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// Why the device zone cannot be used, kept so that the settings screen can show and report it.
struct DeviceTimezoneFailure {
  static constexpr const char* kUnusableZone = "The returned timezone cannot be used.";

  /// The raw zone name the system reported, when it was read but cannot be used.
  std::optional<std::string> systemValue{};
  /// What reading the zone threw, with its text form.
  std::exception_ptr error{};
  std::optional<std::string> errorText{};
  /// Where it was caught.
  std::optional<StackTrace> stackTrace{};

  /// The error's text form, or "The returned timezone cannot be used." without an error.
  std::string errorDescription() const { return errorText.value_or(kUnusableZone); }
};

/// The outcome of resolving the device zone: exactly one of `model` and `failure` is set.
struct DeviceTimezoneResolution {
  std::shared_ptr<const TimezoneModel> model{};
  std::optional<DeviceTimezoneFailure> failure{};
};

}  // namespace meridale
