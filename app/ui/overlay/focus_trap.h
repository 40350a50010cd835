#pragma once

#include <QWidget>

namespace meridale {

/// Moves the focus to the next (or previous) control inside `root` that Tab stops at, coming
/// round at the end, never to a control outside it: an overlay that keeps the keys. True, as
/// `focusNextPrevChild` answers when it has handled Tab.
bool moveFocusWithin(QWidget* root, bool next);

}  // namespace meridale
