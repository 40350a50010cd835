#pragma once

#include <QColor>
#include <QWidget>

namespace meridale {

/// The small on/off switch at the end of a settings row. It only shows its value: the row
/// around it is the control, so the switch takes no pointer input and no focus, and it is
/// always drawn as enabled. The knob sits at the end of the reading direction when on.
class SettingsSwitch : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 40;
  static constexpr int kHeight = 24;

  /// A track in the theme's primary colour when on.
  explicit SettingsSwitch(bool value, QWidget* parent = nullptr);
  /// A track in `onColor` when on.
  SettingsSwitch(bool value, QColor onColor, QWidget* parent = nullptr);

  bool value() const { return m_value; }
  void setValue(bool value);

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_value;
  QColor m_onColor;
};

}  // namespace meridale
