#include "app/ui/kit/reader_hidden.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QWidget>

namespace meridale {

namespace {

constexpr const char* kHiddenProperty = "meridaleHiddenFromReaders";

bool hidden(const QObject* object) { return object->property(kHiddenProperty).toBool(); }

// A plain widget whose children, less the hidden ones, are what readers see in it; the rest is
// the ordinary widget node.
class FilteredWidgetAccessible : public QAccessibleWidget {
 public:
  using QAccessibleWidget::QAccessibleWidget;

  int childCount() const override { return int(shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = shown();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return int(shown().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  // As the ordinary node counts them: the child widgets that are not windows or menus.
  QList<QWidget*> shown() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child && !child->isWindow() && !qobject_cast<QMenu*>(child) && !hidden(child))
        children.append(child);
    }
    return children;
  }
};

QAccessibleInterface* filteredWidgetFactory(const QString&, QObject* object) {
  if (object->metaObject() != &QWidget::staticMetaObject) return nullptr;
  for (const QObject* child : object->children())
    if (hidden(child)) return new FilteredWidgetAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

void hideFromReaders(QWidget* decoration) {
  static const bool installed = [] {
    QAccessible::installFactory(filteredWidgetFactory);
    return true;
  }();
  (void)installed;
  decoration->setProperty(kHiddenProperty, true);
}

}  // namespace meridale
