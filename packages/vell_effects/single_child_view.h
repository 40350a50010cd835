#pragma once

#include <QPointer>
#include <QWidget>

namespace meridale {

// A view that wraps exactly one child: it asks for the child's size, gives the child
// its whole area (placeChild can do otherwise) and passes the child's requests for a
// new layout on to its own parent, which a layout-less wrapper would swallow.
class SingleChildView : public QWidget {
  Q_OBJECT
 public:
  QWidget* child() const { return m_child; }
  QSize sizeHint() const override { return m_child ? m_child->sizeHint() : QSize(); }
  // A child whose height follows its width (wrapped text) is asked at the width it gets.
  bool hasHeightForWidth() const override { return m_child && m_child->hasHeightForWidth(); }
  int heightForWidth(int width) const override;

 protected:
  // Takes ownership of `child`.
  explicit SingleChildView(QWidget* child, QWidget* parent = nullptr);

  virtual void placeChild();
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent*) override { placeChild(); }

 private:
  QPointer<QWidget> m_child;
};

}  // namespace meridale
