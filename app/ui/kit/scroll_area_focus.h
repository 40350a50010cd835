#pragma once

class QAbstractScrollArea;

namespace meridale {

/// Lets `scroll` take the keys (its arrow keys scroll) only while its content is taller than
/// it: with nothing to scroll, Tab would ring the whole page and do nothing.
void focusOnlyWhenScrollable(QAbstractScrollArea* scroll);

}  // namespace meridale
