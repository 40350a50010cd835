#pragma once

#include <QAbstractButton>

namespace meridale {

// Stand-in for the kit's text and secondary buttons until they land: a 16 px icon glyph and a
// label; `filled` draws the secondary button's tonal stadium. Swap the constructions in
// time_control_overlay.cpp and time_control_reset_button.cpp for the kit's buttons.
class ControlButtonStandIn : public QAbstractButton {
  Q_OBJECT
 public:
  ControlButtonStandIn(const QString& label, const QString& icon, bool filled,
                       QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_icon;
  bool m_filled;
};

}  // namespace meridale
