/*
 * Keeps the process-wide service behind a mutex, so threads can install and fetch it concurrently.
 */
#include "platform/analytics/analytics.h"

#include <mutex>

namespace meridale {
namespace {

std::mutex gCurrentMutex;
std::shared_ptr<Analytics> gCurrent;

}  // namespace

std::shared_ptr<Analytics> Analytics::current() {
  const std::lock_guard lock(gCurrentMutex);
  // The pointer is copied under the lock; the caller's copy keeps the service alive after a later
  // install.
  return gCurrent;
}

void Analytics::install(std::shared_ptr<Analytics> service) {
  const std::lock_guard lock(gCurrentMutex);
  gCurrent = std::move(service);
}

}  // namespace meridale
