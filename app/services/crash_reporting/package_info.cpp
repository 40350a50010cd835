/*
 * Supplies the build's own package data and settings that the environment can override.
 */
#include "app/services/crash_reporting/package_info.h"

#include "meridale_config.h"

namespace meridale {

PackageInfo PackageInfo::current() {
  return {"meridale", MERIDALE_VERSION, MERIDALE_BUILD_NUMBER, std::nullopt};
}

QString deploymentSetting(const char* name, const char* builtIn) {
  // A variable that is set but empty still wins over the built-in value.
  return qEnvironmentVariable(name, QString::fromUtf8(builtIn));
}

}  // namespace meridale
