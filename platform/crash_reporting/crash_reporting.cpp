/*
 * Keeps the process's current crash reporting service behind a mutex, so that threads can install
 * and fetch it at the same time, and gives the levels their names.
 */
#include "platform/crash_reporting/crash_reporting.h"

#include <mutex>

namespace meridale {
namespace {

std::mutex gCurrentMutex;
std::shared_ptr<CrashReporting> gCurrent;

}  // namespace

const char* crashLevelName(CrashLevel level) {
  switch (level) {
    case CrashLevel::debug:
      return "debug";
    case CrashLevel::info:
      return "info";
    case CrashLevel::warning:
      return "warning";
    case CrashLevel::error:
      return "error";
    case CrashLevel::fatal:
      return "fatal";
  }
  // Reached only by a value outside the enum, as the switch handles each named level.
  return "error";
}

std::shared_ptr<CrashReporting> CrashReporting::current() {
  // The caller gets its own shared pointer, so a service replaced by install lives on until that
  // caller lets go of it.
  const std::lock_guard lock(gCurrentMutex);
  return gCurrent;
}

void CrashReporting::install(std::shared_ptr<CrashReporting> service) {
  const std::lock_guard lock(gCurrentMutex);
  gCurrent = std::move(service);
}

}  // namespace meridale
