/*
 * Passes each user edit through the formatter chain, writes the result back if it differs,
 * restores the caret and then announces the formatted text.
 */
#include "app/ui/formatted_input/formatted_line_edit.h"

namespace meridale {

FormattedLineEdit::FormattedLineEdit(
    std::vector<std::shared_ptr<const TextInputFormatter>> formatters, QWidget* parent)
    : QLineEdit(parent), m_formatters(std::move(formatters)) {
  connect(this, &QLineEdit::textEdited, this, &FormattedLineEdit::onEdited);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_last = {text, cursorPosition(), cursorPosition()};
  });
}

void FormattedLineEdit::setTextIfDifferent(const QString& value) {
  if (text() != value) setText(value);
}

void FormattedLineEdit::onEdited(const QString& edited) {
  TextEditingValue value{edited, cursorPosition(), cursorPosition()};
  // Order matters: each formatter receives the previous one's output, while all of them see the
  // same old value.
  for (const auto& formatter : m_formatters) value = formatter->formatEditUpdate(m_last, value);
  if (value.text != edited) {
    // Blocking signals keeps this internal rewrite from being announced as a change.
    const QSignalBlocker quiet(this);
    setText(value.text);
  }
  // Needed after setText, which leaves the cursor at the end.
  setCursorPosition(value.selectionEnd);
  m_last = value;
  emit formattedTextEdited(value.text);
}

}  // namespace meridale
