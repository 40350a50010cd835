#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

// What a screen reader and a keyboard-only user find on a window: the interactive objects of
// its accessibility tree with their names, and the widgets Tab visits. Shared by the widget
// tests and the crawl's control socket.
namespace meridale::test {

/// Turns the accessibility layer on for the process (as an assistive client would) and keeps
/// it on while the guard lives.
class AccessibilityOn {
 public:
  AccessibilityOn();
  ~AccessibilityOn();
  AccessibilityOn(const AccessibilityOn&) = delete;
  AccessibilityOn& operator=(const AccessibilityOn&) = delete;

 private:
  bool m_was;
};

/// One object a person can press, toggle, drag or type into.
struct AccessibleControl {
  QPointer<QWidget> widget;  // the widget behind it, or the nearest one above it
  QAccessible::Role role;
  QString name;
  QString value;
  bool checkable = false;
  bool checked = false;
  /// Class, object name and role, for a finding: "meridale::SecondaryButton 'add' Button".
  QString describe() const;
};

/// Whether the role is one a person operates (buttons, toggles, sliders, fields, lists of
/// choices), not one that is only read.
bool interactiveRole(QAccessible::Role role);

/// The interactive objects of `root`'s accessibility tree that are shown and enabled, in tree
/// order. Scroll bars are left out: every reader announces them by their role.
std::vector<AccessibleControl> interactiveObjects(QWidget* root);

/// Those of `objects` without a name.
std::vector<AccessibleControl> unnamed(const std::vector<AccessibleControl>& objects);

/// The widgets that Tab visits in `window`, from the focused one (or the window's first when
/// none is) until the focus comes round again or stays, at most `limit` presses. Each press
/// goes to the focused widget as a key event, so a widget that keeps Tab for itself shows.
/// The focus is handed back to where it was. `visited`, when given, sees each as it has the
/// focus.
QList<QWidget*> tabCycle(QWidget* window, int limit = 300,
                         const std::function<void(QWidget*)>& visited = {});

/// Whether Tab's `cycle` reaches `widget`: itself, the widget it hands its focus to, or one
/// inside it.
bool reachedBy(const QList<QWidget*>& cycle, const QWidget* widget);

/// What a screen-reader or keyboard user misses on `window`: one line for each interactive
/// object without a name and each that Tab does not reach; empty when there is none.
QStringList keyboardAndReaderFaults(QWidget* window);

}  // namespace meridale::test
