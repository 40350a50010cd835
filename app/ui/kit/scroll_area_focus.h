#pragma once

class QAbstractScrollArea;
class QScrollArea;

namespace meridale {

/// Lets `scroll` take the keys (its arrow keys scroll) only while its content is taller than
/// it: with nothing to scroll, Tab would ring the whole page and do nothing.
void focusOnlyWhenScrollable(QAbstractScrollArea* scroll);

/// Scrolls whatever takes the focus inside `scroll` into view, also when Tab came from outside
/// it (the scroll area itself only does so for Tab between its own children).
void revealFocusedChild(QScrollArea* scroll);

}  // namespace meridale
