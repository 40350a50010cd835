#pragma once

#include <QString>
#include <QWidget>

namespace meridale {

/// One row of a dropdown: its value and the caller's view, aligned to the start edge and
/// centred vertically, in 14-px text. The menu gives it its fixed row height.
class CustomDropdownMenuItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumHeight = 48;
  static constexpr double kFontSize = 14;

  /// Takes ownership of `child`. `label` is what a screen reader reads for the row (the text
  /// the child shows); without one the row is read by the texts inside it.
  CustomDropdownMenuItem(QString value, QWidget* child, QString label = {},
                         QWidget* parent = nullptr);

  const QString& value() const { return m_value; }
  const QString& label() const { return m_label; }
  QWidget* child() const { return m_child; }

 private:
  QString m_value;
  QString m_label;
  QWidget* m_child;
};

}  // namespace meridale
