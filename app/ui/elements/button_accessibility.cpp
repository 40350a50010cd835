#include "app/ui/elements/button_accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace meridale {

namespace {

class KitButtonAccessible : public QAccessibleWidget {
 public:
  KitButtonAccessible(QWidget* widget, KitButtonTarget* target)
      : QAccessibleWidget(widget, QAccessible::Button), m_target(target) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.disabled = !m_target->hasAction();
    return s;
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
  if (!widget || !target) return nullptr;
  return new KitButtonAccessible(widget, target);
}

}  // namespace

void installKitButtonAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(kitButtonFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace meridale
