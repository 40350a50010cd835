#pragma once

#include <QString>
#include <optional>
#include <string>

namespace meridale {

/// What the package says about itself.
struct PackageInfo {
  std::string packageName;
  std::string version;
  std::string buildNumber;
  /// The store that installed the package; none for a direct download.
  std::optional<std::string> installerStore;

  /// This build's package: "meridale", the project version and build number, no store.
  static PackageInfo current();
};

/// A deployment setting: the environment variable `name` when set, else the built-in value.
QString deploymentSetting(const char* name, const char* builtIn);

}  // namespace meridale
