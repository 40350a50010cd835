#pragma once

#include <QRegularExpression>

#include "app/ui/formatted_input/text_input_formatter.h"

namespace meridale {

/// Drops every match of a pattern from each edit, keeping the caret after the same character.
class DenyInputFormatter : public TextInputFormatter {
 public:
  explicit DenyInputFormatter(QRegularExpression pattern) : m_pattern(std::move(pattern)) {}

  /// `text` without the pattern's matches.
  QString filter(const QString& text) const;

  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& newValue) const override;

 private:
  QRegularExpression m_pattern;
};

}  // namespace meridale
