/*
 * Implements the text questions on top of isBlank, plus capitalizing by grapheme and a strict
 * integer parser.
 */
#include "packages/tamsel/text_helpers.h"

#include <QTextBoundaryFinder>

namespace meridale {

bool isBlank(QStringView text) { return text.trimmed().isEmpty(); }

bool isNotBlank(QStringView text) { return !isBlank(text); }

QString capitalized(const QString& text) {
  if (isBlank(text)) return text;
  // The finder starts at position 0, so its next boundary is the end of the first grapheme: 2 for
  // "e" plus a combining accent.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  const qsizetype firstEnd = graphemes.toNextBoundary();
  if (firstEnd <= 0) return text.toUpper();
  return text.left(firstEnd).toUpper() + text.mid(firstEnd);
}

std::optional<qint64> toIntOrNull(QStringView text) {
  // QString's own parser accepts surrounding whitespace; only sign and digits are an integer here.
  const qsizetype digitsFrom = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
  // Catches both the empty text (0 == 0) and a lone sign (1 == 1).
  if (text.size() == digitsFrom) return std::nullopt;
  for (qsizetype i = digitsFrom; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  bool ok = false;
  // The text is now an optional sign and digits, so a failure here means overflow.
  const qint64 value = text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

bool isNullOrBlank(const std::optional<QString>& text) { return !text || isBlank(*text); }

bool isNotNullOrBlank(const std::optional<QString>& text) { return !isNullOrBlank(text); }

bool isNotNullOrEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace meridale
