/*
 * Sends each zone query to one shared provider, created as the Linux reader on first use and
 * replaceable at run time.
 */
#include "packages/local_timezone/local_timezone.h"

#include "packages/local_timezone/linux_provider.h"

namespace meridale {
namespace {

std::shared_ptr<const Provider>& currentProvider() {
  static std::shared_ptr<const Provider> provider = std::make_shared<LinuxProvider>();
  return provider;
}

}  // namespace

ResolvedLocalTimezonePtr LocalTimezone::getTimeZone() { return currentProvider()->resolve(); }

void LocalTimezone::setProvider(std::shared_ptr<const Provider> provider) {
  // A null argument installs a new LinuxProvider, so getTimeZone never dereferences an empty
  // pointer.
  currentProvider() = provider ? std::move(provider) : std::make_shared<LinuxProvider>();
}

}  // namespace meridale
