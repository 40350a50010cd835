/*
 * Rewrites edits for upper case, for one numbering system's digits or for a fixed mask. Each
 * formatter works from the new value alone and ignores the old one, so the same input gives the
 * same result whatever was there before. The mask step returns a collapsed selection, carrying
 * only the selection's end.
 */
#include "app/ui/formatted_input/text_input_formatter.h"

namespace meridale {

TextEditingValue UppercaseInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                           const TextEditingValue& newValue) const {
  return {newValue.text.toUpper(), newValue.selectionStart, newValue.selectionEnd};
}

QString DigitsInputFormatter::apply(QStringView text) const {
  // A digit becomes the system's zero plus its value, which relies on the ten digits being
  // consecutive code units. An Arabic-Indic three becomes u'0' + 3, Latin 3.
  const char16_t zero = symbolsOf(m_system).zeroDigit;
  QString out = text.toString();
  // A digit keeps its one code unit, so the selection stays where it was.
  for (QChar& c : out)
    if (c.category() == QChar::Number_DecimalDigit) c = QChar(char16_t(zero + c.digitValue()));
  return out;
}

TextEditingValue DigitsInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                        const TextEditingValue& newValue) const {
  return {apply(newValue.text), newValue.selectionStart, newValue.selectionEnd};
}

MaskFormatter::Translation MaskFormatter::digitTranslation() {
  // Accepts Latin digits only, so those of other scripts must be converted before the mask or they
  // are dropped.
  return {{u'0', QRegularExpression(QStringLiteral("[0-9]"))}};
}

MaskFormatter::MaskFormatter(QString mask, Translation translation)
    : m_mask(std::move(mask)), m_translation(std::move(translation)) {
  // Each pattern must match the one character as a whole.
  for (auto& [key, pattern] : m_translation)
    pattern.setPattern(QRegularExpression::anchoredPattern(pattern.pattern()));
}

TextEditingValue MaskFormatter::apply(const QString& text, int caret) const {
  QString result;
  int resultCaret = -1;
  int t = 0;
  int m = 0;
  // Stops when either side runs out: surplus typing is dropped, and literals after the last typed
  // character are not added. With mask "00:00", "1234" becomes "12:34", but "12" stays "12".
  while (t < text.size() && m < m_mask.size()) {
    // Recorded before any literal is inserted at this point: caret 2 in "1234" stays at 2, in
    // front of the colon.
    if (t == caret && resultCaret < 0) resultCaret = int(result.size());
    const QChar typed = text[t];
    const QChar slot = m_mask[m];
    const auto rule = m_translation.find(slot);
    if (typed == slot) {
      result += typed;
      ++t;
      ++m;
    } else if (rule == m_translation.end()) {
      // Only the mask advances, so the same typed character is tried again on the next slot.
      result += slot;
      ++m;
    } else if (rule->second.match(QString(typed)).hasMatch()) {
      result += typed;
      ++t;
      ++m;
    } else {
      ++t;
    }
  }
  // A caret at or beyond the point where the walk stopped goes to the end of the result.
  if (resultCaret < 0) resultCaret = int(result.size());
  return {result, resultCaret, resultCaret};
}

TextEditingValue MaskFormatter::formatEditUpdate(const TextEditingValue&,
                                                 const TextEditingValue& newValue) const {
  return apply(newValue.text, newValue.selectionEnd);
}

}  // namespace meridale
