#pragma once

#include <QLineEdit>
#include <memory>
#include <vector>

#include "app/ui/formatted_input/text_input_formatter.h"

namespace meridale {

/// A line edit whose every user edit runs through its formatters in order, keeping the caret
/// where the formatters put it. Text set by code is shown as given.
class FormattedLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  FormattedLineEdit(std::vector<std::shared_ptr<const TextInputFormatter>> formatters,
                    QWidget* parent = nullptr);

  /// Sets the text unless it is already equal, so a field being typed in keeps its caret.
  void setTextIfDifferent(const QString& text);

 signals:
  /// A user edit, after formatting.
  void formattedTextEdited(const QString& text);

 private:
  void onEdited(const QString& text);

  std::vector<std::shared_ptr<const TextInputFormatter>> m_formatters;
  TextEditingValue m_last;
};

}  // namespace meridale
