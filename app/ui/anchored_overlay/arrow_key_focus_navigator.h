#pragma once

#include <QWidget>

namespace meridale {

// Keeps keyboard focus among the controls of a pop-over: Tab and the arrow keys move
// through them in order (a "traversalOrder" int property first, then reading order).
// It takes focus when first shown, so the next key lands in the pop-over.
class ArrowKeyFocusNavigator : public QWidget {
  Q_OBJECT
 public:
  explicit ArrowKeyFocusNavigator(QWidget* child, QWidget* parent = nullptr);
  ~ArrowKeyFocusNavigator() override;

  // The focusable controls inside, in traversal order.
  QList<QWidget*> traversalOrder() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void moveFocus(bool forward);
  bool m_focused = false;
};

}  // namespace meridale
