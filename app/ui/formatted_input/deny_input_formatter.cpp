/*
 * Cuts each non-empty match of a pattern out of an edit in one pass, building the kept text and a
 * list of removed spans. The selection ends are then moved left by what was removed before them.
 */
#include "app/ui/formatted_input/deny_input_formatter.h"

namespace meridale {

namespace {

// `index` moved left by the characters removed before it.
int shiftedIndex(int index, const QList<std::pair<int, int>>& removed) {
  // Relies on spans being in ascending order without overlap. An index inside a span lands on its
  // start: with (2, 2) removed, index 3 shifts by min(2, 1) = 1 to 2.
  int shift = 0;
  for (const auto& [start, length] : removed) {
    if (start >= index) break;
    shift += std::min(length, index - start);
  }
  return index - shift;
}

}  // namespace

QString DenyInputFormatter::filter(const QString& text) const {
  return formatEditUpdate({}, {text, 0, 0}).text;
}

TextEditingValue DenyInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                      const TextEditingValue& newValue) const {
  QList<std::pair<int, int>> removed;
  QString kept;
  int from = 0;
  auto matches = m_pattern.globalMatch(newValue.text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    // A pattern such as `x*` also matches empty stretches, which remove nothing.
    if (match.capturedLength() == 0) continue;
    kept += QStringView(newValue.text).mid(from, match.capturedStart() - from);
    removed.push_back({int(match.capturedStart()), int(match.capturedLength())});
    from = match.capturedEnd();
  }
  if (removed.isEmpty()) return newValue;
  kept += QStringView(newValue.text).mid(from);
  return {kept, shiftedIndex(newValue.selectionStart, removed),
          shiftedIndex(newValue.selectionEnd, removed)};
}

}  // namespace meridale
