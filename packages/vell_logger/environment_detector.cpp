/*
 * Decides where the program runs, by looking at environment variables, and what its output can
 * show. Cloud platforms are tested first, then build servers; what remains counts as a person at a
 * terminal, and only then is standard output probed. Failures while reading the environment or
 * probing fall back to plain values instead of reaching the caller.
 */
#include "packages/vell_logger/environment_detector.h"

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

// POSIX leaves the declaration of this variable to the program. It must stay outside the namespace
// to name the C library's variable.
extern char** environ;

namespace meridale {

namespace {

constexpr std::array<std::string_view, 4> kGcpVariables = {"K_SERVICE", "GAE_SERVICE",
                                                           "FUNCTION_NAME", "FUNCTION_TARGET"};
constexpr std::array<std::string_view, 3> kAwsVariables = {
    "AWS_LAMBDA_FUNCTION_NAME", "ECS_CONTAINER_METADATA_URI_V4", "ECS_CONTAINER_METADATA_URI"};
constexpr std::array<std::string_view, 3> kAzureVariables = {
    "WEBSITE_SITE_NAME", "FUNCTIONS_WORKER_RUNTIME", "CONTAINER_APP_NAME"};
constexpr std::array<std::string_view, 11> kCiVariables = {"CI",
                                                           "GITHUB_ACTIONS",
                                                           "GITLAB_CI",
                                                           "JENKINS_URL",
                                                           "CIRCLECI",
                                                           "TRAVIS",
                                                           "BUILDKITE",
                                                           "TF_BUILD",
                                                           "BITBUCKET_BUILD_NUMBER",
                                                           "TEAMCITY_VERSION",
                                                           "CODEBUILD_BUILD_ID"};
// Kept in lower case because the text they are compared with is lowered first.
constexpr std::array<std::string_view, 3> kIdeMarkers = {"jetbrains", "android.studio", "vscode"};

// Only presence counts, not the value: CI=false, or CI set to nothing, is still a match.
template <std::size_t N>
bool anyPresent(const EnvironmentMap& env, const std::array<std::string_view, N>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return env.contains(std::string(name)); });
}

// A missing variable and one set to nothing both give an empty text, so callers cannot tell them
// apart.
std::string valueOf(const EnvironmentMap& env, const char* name) {
  const auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

bool isIdeConsole(const EnvironmentMap& env) {
  // macOS puts the identifier of the launching application here. One such as
  // "com.jetbrains.intellij" contains the first marker.
  std::string bundle = valueOf(env, "__CFBundleIdentifier");
  std::transform(bundle.begin(), bundle.end(), bundle.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(kIdeMarkers.begin(), kIdeMarkers.end(), [&](std::string_view marker) {
    return bundle.find(marker) != std::string::npos;
  });
}

}  // namespace

std::string TerminalCapabilities::toString() const {
  return std::string("TerminalCapabilities(ansi: ") + (ansi ? "true" : "false") +
         ", tty: " + (tty ? "true" : "false") +
         ", width: " + (width ? std::to_string(*width) : "null") + ")";
}

std::string toString(const RuntimeEnvironment& environment) {
  if (const auto* human = std::get_if<HumanEnvironment>(&environment))
    return "HumanEnvironment(" + human->capabilities.toString() + ")";
  if (std::holds_alternative<CiEnvironment>(environment)) return "CiEnvironment";
  if (std::holds_alternative<GcpEnvironment>(environment)) return "GcpEnvironment";
  if (std::holds_alternative<AwsEnvironment>(environment)) return "AwsEnvironment";
  // The last kind is assumed, not tested. A new kind of environment needs its own check above, or
  // it would be printed as Azure.
  return "AzureEnvironment";
}

EnvironmentMap EnvironmentDetector::processEnvironment() {
  EnvironmentMap env;
  try {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      // The first equals sign separates name and value, so "A=b=c" gives "A" and "b=c". Entries
      // without one are skipped.
      const auto equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
  } catch (...) {
    // Drops a half-read environment, so that detection does not depend on how far the loop came.
    env.clear();
  }
  return env;
}

RuntimeEnvironment EnvironmentDetector::detect() {
  return detect(processEnvironment(), StandardOutputProbe());
}

RuntimeEnvironment EnvironmentDetector::detect(const EnvironmentMap& env,
                                               const StandardOutputProbe& output) {
  // The order decides when several match: with both CI and AWS_LAMBDA_FUNCTION_NAME set, the
  // result is AWS.
  if (anyPresent(env, kGcpVariables)) return GcpEnvironment{};
  if (anyPresent(env, kAwsVariables)) return AwsEnvironment{};
  if (anyPresent(env, kAzureVariables)) return AzureEnvironment{};
  if (anyPresent(env, kCiVariables)) return CiEnvironment{};
  return HumanEnvironment{detectCapabilities(env, output)};
}

TerminalCapabilities EnvironmentDetector::detectCapabilities(
    const std::optional<EnvironmentMap>& envOverride) {
  // An override that is an empty map is used as it stands; only a missing one leads to the process
  // environment.
  return detectCapabilities(envOverride ? *envOverride : processEnvironment(),
                            StandardOutputProbe());
}

TerminalCapabilities EnvironmentDetector::detectCapabilities(const EnvironmentMap& env,
                                                             const StandardOutputProbe& output) {
  TerminalCapabilities capabilities;
  // The probes have separate try blocks, so a failure in one leaves the others' results in place.
  try {
    capabilities.tty = output.isTerminal();
  } catch (...) {
    capabilities.tty = false;
  }
  if (capabilities.tty) {
    try {
      // Both are needed: output that supports escapes and a TERM that is not empty.
      capabilities.ansi = output.supportsAnsiEscapes() && !valueOf(env, "TERM").empty();
    } catch (...) {
      capabilities.ansi = false;
    }
    try {
      capabilities.width = output.columns();
    } catch (...) {
      // No width means unknown, which toString prints as "null".
      capabilities.width.reset();
    }
  } else {
    // An IDE console can show colours although its output is no terminal. The width is not asked
    // for in this branch.
    capabilities.ansi = isIdeConsole(env);
  }
  return capabilities;
}

}  // namespace meridale
