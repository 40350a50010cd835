#pragma once

class QLabel;
class QLineEdit;

namespace meridale {

/// Keeps `label`'s text at the start edge of the label's layout direction, whatever the
/// direction of the text itself: a Latin name in a right-to-left page sits at the right, next to
/// what leads the row, as an Arabic one would. Follows later direction changes until the owner
/// sets an alignment of its own; keeps the label's vertical alignment.
void alignAtStartEdge(QLabel* label);
/// The same for a field: the caret of an empty field stands at the start edge too, where the
/// placeholder starts, rather than where the input method's direction would put it.
void alignAtStartEdge(QLineEdit* field);

}  // namespace meridale
