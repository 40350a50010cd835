#pragma once

class QLabel;

namespace meridale {

/// Keeps `label`'s text at the start edge of the label's layout direction, whatever the
/// direction of the text itself: a Latin name in a right-to-left page sits at the right, next to
/// what leads the row, as an Arabic one would. Follows later direction changes until the owner
/// sets an alignment of its own; keeps the label's vertical alignment.
void alignAtStartEdge(QLabel* label);

}  // namespace meridale
