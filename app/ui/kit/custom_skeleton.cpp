#include "app/ui/kit/custom_skeleton.h"

#include <QVBoxLayout>

namespace meridale {

CustomSkeleton::CustomSkeleton(QColor skeletonColor, QWidget* child, QWidget* parent)
    : QWidget(parent), m_skeletonColor(skeletonColor), m_child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
}

void CustomSkeleton::setSkeletonColor(const QColor& color) {
  if (color == m_skeletonColor) return;
  m_skeletonColor = color;
  update();
}

}  // namespace meridale
