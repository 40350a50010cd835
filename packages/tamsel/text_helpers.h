#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace meridale {

// Small questions about text that screens and services ask everywhere.

/// True when the text is empty once leading and trailing Unicode whitespace is removed.
bool isBlank(QStringView text);

/// The negation of isBlank.
bool isNotBlank(QStringView text);

/// A blank text unchanged, otherwise the text with its first user-perceived character
/// (grapheme cluster) upper-cased and the rest unchanged.
QString capitalized(const QString& text);

/// The text read as a decimal integer with an optional sign, or nullopt when it is not
/// exactly one (no surrounding whitespace) or does not fit in 64 bits.
std::optional<qint64> toIntOrNull(QStringView text);

/// True when the text is absent or blank.
bool isNullOrBlank(const std::optional<QString>& text);

/// True when the text is present and not blank.
bool isNotNullOrBlank(const std::optional<QString>& text);

/// True when the text is present and has at least one character; whitespace counts.
bool isNotNullOrEmpty(const std::optional<QString>& text);

}  // namespace meridale
