#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "packages/vell_logger/standard_output.h"

namespace meridale {

/// Environment variables by name.
using EnvironmentMap = std::map<std::string, std::string>;

/// What the standard output can show.
struct TerminalCapabilities {
  bool ansi = false;
  bool tty = false;
  std::optional<int> width;

  bool operator==(const TerminalCapabilities&) const = default;
  /// "TerminalCapabilities(ansi: true, tty: true, width: 80)", none as "null".
  std::string toString() const;
};

/// A process with a person watching its output.
struct HumanEnvironment {
  TerminalCapabilities capabilities;
  bool operator==(const HumanEnvironment&) const = default;
};
/// A continuous-integration job.
struct CiEnvironment {
  bool operator==(const CiEnvironment&) const = default;
};
/// Google Cloud.
struct GcpEnvironment {
  bool operator==(const GcpEnvironment&) const = default;
};
/// AWS.
struct AwsEnvironment {
  bool operator==(const AwsEnvironment&) const = default;
};
/// Azure.
struct AzureEnvironment {
  bool operator==(const AzureEnvironment&) const = default;
};

/// Where the process runs.
using RuntimeEnvironment =
    std::variant<HumanEnvironment, CiEnvironment, GcpEnvironment, AwsEnvironment, AzureEnvironment>;

/// "HumanEnvironment(TerminalCapabilities(…))", "CiEnvironment", "GcpEnvironment" …
std::string toString(const RuntimeEnvironment& environment);

/// Decides the runtime environment from environment variables and the standard output.
class EnvironmentDetector {
 public:
  /// The environment of this process.
  static RuntimeEnvironment detect();
  /// The environment for the given variables and output; the first kind (Google Cloud, AWS,
  /// Azure, continuous integration) with a variable present wins, else a human one.
  static RuntimeEnvironment detect(const EnvironmentMap& env, const StandardOutputProbe& output);

  /// The capabilities of the standard output; `envOverride` replaces the process environment.
  static TerminalCapabilities detectCapabilities(
      const std::optional<EnvironmentMap>& envOverride = std::nullopt);
  /// The capabilities for the given variables and output; a failing query counts as "no".
  static TerminalCapabilities detectCapabilities(const EnvironmentMap& env,
                                                 const StandardOutputProbe& output);

  /// The process environment; empty when it cannot be read.
  static EnvironmentMap processEnvironment();
};

}  // namespace meridale
