#include "app/utils/feedback.h"

#include <QDebug>

namespace meridale {

namespace {

HapticBackend& backend() {
  static HapticBackend current = [](const char* pattern) { qDebug() << "haptic:" << pattern; };
  return current;
}

}  // namespace

void feedback(HapticFeedbackType kind) {
  const char* pattern = kind == HapticFeedbackType::click ? "generic" : "alignment";
  if (backend()) backend()(pattern);
}

HapticBackend setHapticBackend(HapticBackend next) {
  return std::exchange(backend(), std::move(next));
}

}  // namespace meridale
