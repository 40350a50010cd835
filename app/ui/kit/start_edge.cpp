/*
 * Pins text to the leading edge of a widget's layout direction. Both overloads go through
 * follow(), which attaches one event filter per widget and sets the alignment at once. The filter
 * repeats this on direction changes, as long as the alignment still carries the AlignAbsolute flag
 * that apply() sets.
 */
#include "app/ui/kit/start_edge.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace meridale {

namespace {

template <typename W>
void apply(W* widget) {
  const Qt::Alignment edge = widget->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  // AlignAbsolute stops Qt from mirroring left and right again in a right-to-left layout, and also
  // marks the alignment as set here.
  widget->setAlignment(Qt::AlignAbsolute | edge |
                       (widget->alignment() & Qt::AlignVertical_Mask));
}

// Applies the edge again whenever the widget's direction changes.
template <typename W>
class StartEdgeFollower : public QObject {
 public:
  static constexpr const char* kName = "startEdgeFollower";
  explicit StartEdgeFollower(W* widget) : QObject(widget) {
    setObjectName(kName);
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = static_cast<W*>(watched);
    // An alignment the owner has set since is the owner's.
    if (event->type() == QEvent::LayoutDirectionChange && widget->alignment() & Qt::AlignAbsolute)
      apply(widget);
    // The event is only observed; the widget must still handle it itself.
    return false;
  }
};

template <typename W>
void follow(W* widget) {
  // The named child shows that a follower exists, so repeated calls do not stack filters.
  if (!widget->template findChild<QObject*>(StartEdgeFollower<W>::kName,
                                            Qt::FindDirectChildrenOnly))
    new StartEdgeFollower<W>(widget);
  apply(widget);
}

}  // namespace

void alignAtStartEdge(QLabel* label) { follow(label); }

void alignAtStartEdge(QLineEdit* field) { follow(field); }

}  // namespace meridale
