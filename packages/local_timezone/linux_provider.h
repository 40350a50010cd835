#pragma once

#include <functional>
#include <optional>
#include <string>

#include "meridale_export.h"
#include "packages/local_timezone/provider.h"

namespace meridale {

/// Reads the device zone on Linux: the TZ variable, else the target of the /etc/localtime link
/// below "zoneinfo/", else the first line of /etc/timezone; the offset of a fixed-offset name
/// comes from the C library's local time. Every call reads afresh.
class MERIDALE_EXPORT LinuxProvider final : public Provider {
 public:
  static constexpr const char* kPlatform = "linux";

  /// Where the zone is read from; tests point the paths at a temporary root.
  struct Sources {
    /// The TZ variable, or none when unset.
    std::function<std::optional<std::string>()> tzVariable = readTzVariable;
    std::string localtimePath = "/etc/localtime";
    std::string timezonePath = "/etc/timezone";
    /// The folder a TZ path is made relative to.
    std::string zoneinfoDir = "/usr/share/zoneinfo";
  };

  LinuxProvider();
  explicit LinuxProvider(Sources sources);

  /// The device zone; throws LocalTimezoneUnavailableException with platform "linux" and a
  /// reason that names the source and the failing check.
  ResolvedLocalTimezonePtr resolve() const override;

  /// The process's TZ variable, or none when it is unset.
  static std::optional<std::string> readTzVariable();

  /// The UTC offset of the system's local time at this moment.
  static std::chrono::seconds systemLocalOffset();

 private:
  struct Reported {
    std::string source;
    std::string name;
  };

  Reported read() const;
  std::optional<std::string> fromTzVariable() const;
  std::optional<std::string> fromLocaltimeLink() const;
  std::optional<std::string> fromTimezoneFile() const;
  [[noreturn]] static void unavailable(const std::string& reason);

  Sources m_sources;
};

}  // namespace meridale
