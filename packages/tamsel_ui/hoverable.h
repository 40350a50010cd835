#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace meridale {

// Tracks whether the pointer is over its child and hands the flag to `builder`,
// which restyles the child; the builder runs at first and on every change of the
// flag. `cursor` is shown over the content.
class Hoverable : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<void(bool hovering, QWidget* child)>;

  Hoverable(QWidget* child, Builder builder, Qt::CursorShape cursor = Qt::ArrowCursor,
            QWidget* parent = nullptr);

  bool hovering() const { return m_hovering; }
  QSize sizeHint() const override;

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setHovering(bool hovering);

  QPointer<QWidget> m_child;
  Builder m_builder;
  bool m_hovering = false;
};

}  // namespace meridale
