/*
 * Checks a window for people who use a screen reader or only the keyboard. One pass walks the
 * accessibility tree and gathers the controls that are shown and enabled; another sends Tab key
 * events and records where the focus lands; keyboardAndReaderFaults joins the two into lines of
 * text. The walk only reads, while the Tab pass moves the focus, so the window's focus handlers
 * run during an audit.
 */
#include "tests/support/accessibility_audit.h"

#include <QApplication>
#include <QTest>

namespace meridale::test {

AccessibilityOn::AccessibilityOn() : m_was(QAccessible::isActive()) {
  QAccessible::setActive(true);
}

// Restores the earlier state instead of switching off, so a guard nested in another leaves
// accessibility on for the outer one.
AccessibilityOn::~AccessibilityOn() { QAccessible::setActive(m_was); }

QString AccessibleControl::describe() const {
  const QString className = widget ? widget->metaObject()->className() : QStringLiteral("?");
  const QString objectName = widget ? widget->objectName() : QString();
  QString text = className;
  if (!objectName.isEmpty()) text += QStringLiteral(" '%1'").arg(objectName);
  if (widget && !widget->toolTip().isEmpty())
    text += QStringLiteral(" tip \"%1\"").arg(widget->toolTip());
  return text + QStringLiteral(" role %1").arg(int(role));
}

bool interactiveRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
      return true;
    default:
      return false;
  }
}

namespace {

// A node without a widget of its own, such as one tab of a tab bar, gets the nearest widget above
// it; null when no ancestor has one.
QWidget* widgetOf(QAccessibleInterface* node) {
  for (QAccessibleInterface* at = node; at; at = at->parent())
    if (auto* widget = qobject_cast<QWidget*>(at->object())) return widget;
  return nullptr;
}

// An invisible node cuts off its whole subtree, but a disabled or non-interactive one is only left
// out itself: its children are still visited. The depth limit bounds the recursion.
void collect(QAccessibleInterface* node, std::vector<AccessibleControl>& out, int depth) {
  if (!node || !node->isValid() || depth > 200) return;
  const QAccessible::State state = node->state();
  if (state.invisible) return;
  const QAccessible::Role role = node->role();
  // A read-only text is read, not operated.
  const bool readOnlyText = role == QAccessible::EditableText && state.readOnly;
  if (interactiveRole(role) && !readOnlyText && !state.disabled) {
    // Trimming makes a name of nothing but spaces count as missing in the later isEmpty checks.
    AccessibleControl control{widgetOf(node), role, node->text(QAccessible::Name).trimmed(),
                              node->text(QAccessible::Value)};
    control.checkable = state.checkable;
    control.checked = state.checked;
    out.push_back(std::move(control));
  }
  for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), out, depth + 1);
}

}  // namespace

std::vector<AccessibleControl> interactiveObjects(QWidget* root) {
  std::vector<AccessibleControl> out;
  collect(QAccessible::queryAccessibleInterface(root), out, 0);
  return out;
}

std::vector<AccessibleControl> unnamed(const std::vector<AccessibleControl>& objects) {
  std::vector<AccessibleControl> out;
  for (const AccessibleControl& control : objects)
    if (control.name.isEmpty()) out.push_back(control);
  return out;
}

bool reachedBy(const QList<QWidget*>& cycle, const QWidget* widget) {
  if (!widget) return false;
  for (const QWidget* visited : cycle)
    if (visited == widget || visited == widget->focusProxy() || widget->isAncestorOf(visited))
      return true;
  return false;
}

QStringList keyboardAndReaderFaults(QWidget* window) {
  const std::vector<AccessibleControl> objects = interactiveObjects(window);
  const QList<QWidget*> cycle = tabCycle(window);
  QStringList faults;
  for (const AccessibleControl& control : objects) {
    if (control.name.isEmpty()) faults << "unnamed: " + control.describe();
    // Controls in another top-level window are exempt, since tabCycle follows the focus of this
    // one only.
    if (control.widget && control.widget->window() == window && !reachedBy(cycle, control.widget))
      faults
          << QStringLiteral("Tab never reaches: %1 \"%2\"").arg(control.describe(), control.name);
  }
  return faults;
}

QList<QWidget*> tabCycle(QWidget* window, int limit, const std::function<void(QWidget*)>& onVisit) {
  // Held in a QPointer because handlers run by the key presses may delete the widget; the focus is
  // then cleared instead of restored.
  const QPointer<QWidget> before = window->focusWidget();
  QList<QWidget*> visited;
  for (int press = 0; press < limit; ++press) {
    QWidget* target = window->focusWidget();
    QTest::keyClick(target && target->isVisible() ? target : window, Qt::Key_Tab);
    QWidget* now = window->focusWidget();
    // With the focus on A of A, B, C the visits are B, C, A; the fourth press lands on B again and
    // ends the loop. A widget that keeps Tab is recorded once and ends it on the second press.
    if (!now || visited.contains(now)) break;
    visited << now;
    if (onVisit) onVisit(now);
  }
  if (before)
    before->setFocus(Qt::OtherFocusReason);
  else if (QWidget* focus = window->focusWidget())
    focus->clearFocus();
  return visited;
}

}  // namespace meridale::test
