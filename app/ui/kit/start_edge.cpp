#include "app/ui/kit/start_edge.h"

#include <QEvent>
#include <QLabel>

namespace meridale {

namespace {

void apply(QLabel* label) {
  const Qt::Alignment edge = label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(Qt::AlignAbsolute | edge | (label->alignment() & Qt::AlignVertical_Mask));
}

// Applies the edge again whenever the label's direction changes.
class StartEdgeFollower : public QObject {
 public:
  static constexpr const char* kName = "startEdgeFollower";
  explicit StartEdgeFollower(QLabel* label) : QObject(label) {
    setObjectName(kName);
    label->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* label = static_cast<QLabel*>(watched);
    // An alignment the owner has set since is the owner's.
    if (event->type() == QEvent::LayoutDirectionChange && label->alignment() & Qt::AlignAbsolute)
      apply(label);
    return false;
  }
};

}  // namespace

void alignAtStartEdge(QLabel* label) {
  if (!label->findChild<QObject*>(StartEdgeFollower::kName, Qt::FindDirectChildrenOnly))
    new StartEdgeFollower(label);
  apply(label);
}

}  // namespace meridale
