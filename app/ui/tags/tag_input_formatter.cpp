#include "app/ui/tags/tag_input_formatter.h"

#include <algorithm>
#include <vector>

namespace meridale {

TextEditingValue TagInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                     const TextEditingValue& newValue) const {
  QString dashed = newValue.text;
  dashed.replace(u' ', u'-');
  dashed = dashed.toLower();

  // removedBefore[i]: dashes dropped from dashed[0, i), so each selection end moves back by
  // exactly what vanished in front of it.
  QString collapsed;
  collapsed.reserve(dashed.size());
  std::vector<int> removedBefore(dashed.size() + 1, 0);
  for (qsizetype i = 0; i < dashed.size(); ++i) {
    const bool duplicate = dashed[i] == u'-' && i > 0 && dashed[i - 1] == u'-';
    removedBefore[i + 1] = removedBefore[i] + (duplicate ? 1 : 0);
    if (!duplicate) collapsed += dashed[i];
  }

  const int length = int(collapsed.size());
  const auto moved = [&](int end) {
    const int within = std::clamp(end, 0, int(dashed.size()));
    return std::clamp(end - removedBefore[within], 0, length);
  };
  return {collapsed, moved(newValue.selectionStart), moved(newValue.selectionEnd)};
}

}  // namespace meridale
