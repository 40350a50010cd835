#include "app/ui/formatted_input/day_period_input_formatter.h"

#include <algorithm>

namespace meridale {

namespace {

bool hasLatinLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; });
}

// Whether `typed` stands for `name`: all of it, or the start of a name the mask cannot take.
bool standsFor(const QString& typed, const QString& name) {
  if (name.isEmpty()) return false;
  if (typed.compare(name, Qt::CaseInsensitive) == 0) return true;
  return !hasLatinLetter(name) && name.startsWith(typed, Qt::CaseInsensitive);
}

}  // namespace

TextEditingValue DayPeriodInputFormatter::apply(const QString& text, int caret) const {
  qsizetype start = text.size();
  while (start > 0 && !text[start - 1].isDigit()) --start;
  while (start < text.size() && text[start].isSpace()) ++start;
  const QString typed = text.mid(start);
  if (typed.isEmpty()) return {text, caret, caret};
  const bool am = standsFor(typed, m_am), pm = standsFor(typed, m_pm);
  // A start that both names share is not yet either.
  if (am == pm) return {text, caret, caret};
  const QString latin = am ? QStringLiteral("AM") : QStringLiteral("PM");
  const int moved = caret > start ? int(start + latin.size()) : caret;
  return {text.left(start) + latin, moved, moved};
}

TextEditingValue DayPeriodInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                           const TextEditingValue& newValue) const {
  return apply(newValue.text, newValue.selectionEnd);
}

}  // namespace meridale
