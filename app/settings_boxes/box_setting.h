#pragma once

#include <QString>
#include <optional>

namespace meridale {

/// One key of a box with the type its users read and write (bool, qint64, double or QString) and
/// its default; no default means an absent key reads as absent.
template <typename T>
struct BoxSetting {
  const char* key;
  std::optional<T> defaultValue;
};

}  // namespace meridale
