#pragma once

#include <QWidget>
#include <functional>

namespace meridale {

// `wrapper(child)` when `condition` holds, else `child` unchanged.
inline QWidget* wrapIf(bool condition, QWidget* child,
                       const std::function<QWidget*(QWidget*)>& wrapper) {
  return condition && wrapper ? wrapper(child) : child;
}

}  // namespace meridale
