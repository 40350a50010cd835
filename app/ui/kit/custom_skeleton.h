#pragma once

#include <QColor>
#include <QWidget>

namespace meridale {

// Stands around loading content and records its skeleton colour. It draws its child
// unchanged and takes the child's size; a new colour only repaints.
class CustomSkeleton : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child`, which may be null (then the wrapper is empty).
  CustomSkeleton(QColor skeletonColor, QWidget* child, QWidget* parent = nullptr);

  QColor skeletonColor() const { return m_skeletonColor; }
  // Repaints when `color` differs from the stored one; an equal colour does nothing.
  void setSkeletonColor(const QColor& color);
  QWidget* child() const { return m_child; }

 private:
  QColor m_skeletonColor;
  QWidget* m_child;
};

}  // namespace meridale
