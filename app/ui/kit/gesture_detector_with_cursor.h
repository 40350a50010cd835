#pragma once

#include <QWidget>
#include <functional>

namespace meridale {

// A tap area around a child that shows the pointing-hand cursor over it, whether or
// not it has a tap action. Taps the child handles itself do not reach it.
class GestureDetectorWithCursor : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child` (may be null); `onTap` may be empty.
  GestureDetectorWithCursor(QWidget* child, std::function<void()> onTap = {},
                            Qt::CursorShape cursor = Qt::PointingHandCursor,
                            QWidget* parent = nullptr);

  QWidget* child() const { return m_child; }
  void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* m_child;
  std::function<void()> m_onTap;
  bool m_pressed = false;
};

}  // namespace meridale
