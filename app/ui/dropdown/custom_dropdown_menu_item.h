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

  /// Takes ownership of `child`.
  CustomDropdownMenuItem(QString value, QWidget* child, QWidget* parent = nullptr);

  const QString& value() const { return m_value; }
  QWidget* child() const { return m_child; }

 private:
  QString m_value;
  QWidget* m_child;
};

}  // namespace meridale
