#include "app/ui/anchored_overlay/arrow_key_focus_navigator.h"

#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/elements/focus_visibility.h"
#include "app/ui/overlay/covered_page_accessible.h"

namespace meridale {

namespace {

// The navigator holds the keys while nothing inside has them: readers then hear a dialog named
// by the pop-over's content, not an unnamed pane.
class NavigatorAccessible : public QAccessibleWidget {
 public:
  explicit NavigatorAccessible(QWidget* navigator)
      : QAccessibleWidget(navigator, QAccessible::Dialog) {}

  QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !own.isEmpty()) return own;
    // The navigator holds the pop-over's content as its one child widget.
    return layerName(widget()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  }
};

QAccessibleInterface* navigatorAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(ArrowKeyFocusNavigator::staticMetaObject.className()))
    return nullptr;
  return new NavigatorAccessible(static_cast<QWidget*>(object));
}

}  // namespace

ArrowKeyFocusNavigator::ArrowKeyFocusNavigator(QWidget* child, QWidget* parent) : QWidget(parent) {
  static const bool accessibleRegistered = [] {
    QAccessible::installFactory(navigatorAccessible);
    return true;
  }();
  (void)accessibleRegistered;
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(child);
  // Keys reach the focused control before this widget: only an application filter
  // sees them first.
  qApp->installEventFilter(this);
}

ArrowKeyFocusNavigator::~ArrowKeyFocusNavigator() { qApp->removeEventFilter(this); }

QList<QWidget*> ArrowKeyFocusNavigator::traversalOrder() const {
  QList<QWidget*> controls;
  for (QWidget* w : findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this))
      controls.append(w);
  const auto position = [this](QWidget* w) { return w->mapTo(this, QPoint(0, 0)); };
  std::stable_sort(controls.begin(), controls.end(), [&](QWidget* a, QWidget* b) {
    const QVariant oa = a->property("traversalOrder"), ob = b->property("traversalOrder");
    if (oa.isValid() != ob.isValid()) return oa.isValid();
    if (oa.isValid() && oa.toInt() != ob.toInt()) return oa.toInt() < ob.toInt();
    const QPoint pa = position(a), pb = position(b);
    if (pa.y() != pb.y()) return pa.y() < pb.y();
    return layoutDirection() == Qt::RightToLeft ? pa.x() > pb.x() : pa.x() < pb.x();
  });
  return controls;
}

void ArrowKeyFocusNavigator::moveFocus(bool forward) {
  const QList<QWidget*> controls = traversalOrder();
  if (controls.isEmpty()) return;
  const qsizetype at = controls.indexOf(QApplication::focusWidget());
  qsizetype next;
  if (at < 0)
    next = forward ? 0 : controls.size() - 1;
  else
    next = (at + (forward ? 1 : controls.size() - 1)) % controls.size();
  controls[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool ArrowKeyFocusNavigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  QWidget* focus = QApplication::focusWidget();
  if (watched != focus || (focus != this && !isAncestorOf(focus))) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Eaten here, the key never reaches the tracker that shows the ring for keyboard use.
  FocusVisibility::instance().setMode(FocusVisibility::Mode::traditional);
  const bool textField = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                         qobject_cast<QAbstractSpinBox*>(focus);
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Down:
      moveFocus(true);
      return true;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
      moveFocus(false);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Left:
      // A text field keeps its caret keys.
      if (textField) return false;
      moveFocus((key->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft));
      return true;
    default:
      return false;
  }
}

void ArrowKeyFocusNavigator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (std::exchange(m_focused, true)) return;
  // Takes focus away from the page without becoming a control of its own.
  setFocus(Qt::OtherFocusReason);
}

}  // namespace meridale
