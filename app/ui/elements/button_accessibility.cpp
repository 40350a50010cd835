/*
 * Gives screen readers a node for kit buttons that takes its role, state, name and press action
 * live from the widget's KitButtonTarget side. Qt calls the installed factory, which builds the
 * node when the object is both a widget and a target. A button with neither accessible name nor
 * tooltip is named by walking the accessible tree below it and joining the texts found there.
 */
#include "app/ui/elements/button_accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace meridale {

namespace {

bool operated(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::EditableText:
    case QAccessible::Link:
      return true;
    default:
      return false;
  }
}

// The depth limit of 32 bounds the recursion. The node's own name is not read, just those below
// it, so a button can ask for its shown texts while answering for its own name.
void collectTexts(QAccessibleInterface* node, QStringList& out, int depth) {
  if (!node || depth > 32) return;
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    // Skipping a control drops its whole subtree, so the label of a nested button does not leak
    // into the outer name.
    if (!child || child->state().invisible || operated(child->role())) continue;
    const QString name = child->text(QAccessible::Name).simplified();
    const QAccessible::Role role = child->role();
    if ((role == QAccessible::StaticText || role == QAccessible::Graphic) && !name.isEmpty()) {
      out << name;
      continue;
    }
    // A painted text (a clock, a title) names itself on a plain widget.
    if (!name.isEmpty() && child->childCount() == 0) {
      out << name;
      continue;
    }
    collectTexts(child, out, depth + 1);
  }
}

class KitButtonAccessible : public QAccessibleWidget {
 public:
  KitButtonAccessible(QWidget* widget, KitButtonTarget* target)
      : QAccessibleWidget(widget, QAccessible::Button), m_target(target) {}

  QAccessible::Role role() const override {
    if (m_target->selectedChoice()) return QAccessible::RadioButton;
    return m_target->checkedState() ? QAccessible::CheckBox : QAccessible::Button;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.disabled = !m_target->hasAction();
    // Asks in the same order as role(), so the checked flag belongs to the role announced.
    std::optional<bool> checked = m_target->selectedChoice();
    if (!checked) checked = m_target->checkedState();
    if (checked) {
      s.checkable = true;
      s.checked = *checked;
    }
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    QString name = widget()->accessibleName();
    if (name.isEmpty()) name = widget()->toolTip();
    if (name.isEmpty()) name = shownTextsOf(const_cast<KitButtonAccessible*>(this));
    return name;
  }
  QStringList actionNames() const override {
    return m_target->hasAction() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && m_target->hasAction()) m_target->simulateTap();
  }

 private:
  KitButtonTarget* m_target;
};

QAccessibleInterface* kitButtonFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  auto* target = dynamic_cast<KitButtonTarget*>(object);
  // Null tells Qt that this factory does not serve the object, and it goes on to others.
  if (!widget || !target) return nullptr;
  return new KitButtonAccessible(widget, target);
}

}  // namespace

QString shownTextsOf(QAccessibleInterface* node) {
  QStringList texts;
  collectTexts(node, texts, 0);
  // Keeps the first of equal texts: "Save", "Now", "Save" reads "Save, Now".
  texts.removeDuplicates();
  return texts.join(QStringLiteral(", "));
}

void installKitButtonAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(kitButtonFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace meridale
