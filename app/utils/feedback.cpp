/*
 * Sends haptic pattern names to one replaceable, process-wide backend.
 */
#include "app/utils/feedback.h"

#include <QDebug>

namespace meridale {

namespace {

void logPattern(const char* pattern) { qDebug() << "haptic:" << pattern; }

HapticBackend& backend() {
  static HapticBackend current = logPattern;
  return current;
}

}  // namespace

void feedback(HapticFeedbackType kind) {
  const char* pattern = kind == HapticFeedbackType::click ? "generic" : "alignment";
  // An empty backend mutes feedback; calling an empty std::function would throw.
  if (backend()) backend()(pattern);
}

HapticBackend setHapticBackend(HapticBackend next) {
  return std::exchange(backend(), std::move(next));
}

bool hapticsAvailable() {
  // target() is null unless a plain function pointer of this type is stored, so a lambda counts as
  // a device.
  const auto* target = backend().target<void (*)(const char*)>();
  return backend() && !(target && *target == &logPattern);
}

}  // namespace meridale
