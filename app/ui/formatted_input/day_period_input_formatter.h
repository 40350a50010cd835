#pragma once

#include <QString>

#include "app/ui/formatted_input/text_input_formatter.h"

namespace meridale {

/// A day period typed in a language's own names written as the "AM" or "PM" that a field read
/// as "hh:mm a" takes. The typed period is what follows the last digit; it is rewritten when
/// it equals one of the names (any case) or, for a name without Latin letters, when it begins
/// only that name, so a name typed a letter at a time gets past a mask of Latin letters.
class DayPeriodInputFormatter : public TextInputFormatter {
 public:
  DayPeriodInputFormatter(QString am, QString pm) : m_am(std::move(am)), m_pm(std::move(pm)) {}

  /// text with its typed day period in Latin; `caret` (an index into text) carried along.
  TextEditingValue apply(const QString& text, int caret) const;

  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& newValue) const override;

 private:
  QString m_am, m_pm;
};

}  // namespace meridale
