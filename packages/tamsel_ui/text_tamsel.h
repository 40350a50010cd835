#pragma once

#include <QLineEdit>

namespace meridale {

// Helpers for text inputs.
namespace TextTamsel {
// True when the input's text is empty once leading and trailing whitespace is removed.
inline bool isBlank(const QLineEdit& input) { return input.text().trimmed().isEmpty(); }
inline bool isNotBlank(const QLineEdit& input) { return !isBlank(input); }
}  // namespace TextTamsel

}  // namespace meridale
