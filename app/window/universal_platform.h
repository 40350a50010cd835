#pragma once

namespace meridale {

/// The operating system the app runs on, as start-up names it in its first log line.
struct UniversalPlatform {
  static constexpr const char* os = "linux";
};

}  // namespace meridale
