#pragma once

#include <QAbstractButton>

namespace meridale {

/// The kit's check box: an 18-px rounded square, filled with the primary colour and a check
/// mark when on, outlined in the on-surface variant colour when off, dimmed when disabled.
class KitCheckBox : public QAbstractButton {
  Q_OBJECT
 public:
  explicit KitCheckBox(bool checked = false, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {24, 24}; }
  /// Whether it draws a ring of its own around the box while it has the focus, however the
  /// focus came (a click too); off by default.
  void setOwnFocusRing(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_ownFocusRing = false;
};

}  // namespace meridale
