#include "app/ui/overlay/covered_page_accessible.h"

#include <QAccessibleWidget>
#include <QByteArrayView>
#include <QFocusFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "app/ui/overlay/overlay_host.h"

namespace meridale {

namespace {

OverlayHost* hostOf(const QWidget* window) {
  return window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
}

// As the ordinary node counts them: the child widgets that are not windows, menus or the focus
// frame.
QList<QWidget*> ordinaryChildren(const QWidget* widget) {
  QList<QWidget*> children;
  for (QObject* object : widget->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child && !child->isWindow() && !qobject_cast<QMenu*>(child) &&
        !qobject_cast<QFocusFrame*>(child))
      children.append(child);
  }
  return children;
}

// Under an open layer the window holds that layer and its menu bar, which stays in use over
// every layer wherever in the page it sits.
QList<QWidget*> windowChildren(const QWidget* window) {
  OverlayHost* host = hostOf(window);
  if (!host || !host->coveringEntry()) return ordinaryChildren(window);
  QList<QWidget*> children{host};
  for (QMenuBar* bar : window->findChildren<QMenuBar*>())
    if (bar->window() == window && !host->isAncestorOf(bar)) children.append(bar);
  return children;
}

// Under an open layer the layer holds the entry that keeps the keys and those above it.
QList<QWidget*> layerChildren(const QWidget* layer) {
  const auto* host = static_cast<const OverlayHost*>(layer);
  QList<QWidget*> children = ordinaryChildren(layer);
  const QWidget* covering = host->coveringEntry();
  if (!covering) return children;
  const QList<QWidget*> entries = host->entries();
  const qsizetype top = entries.indexOf(const_cast<QWidget*>(covering));
  children.removeIf([&](QWidget* child) {
    const qsizetype at = entries.indexOf(child);
    return at >= 0 && at < top;
  });
  return children;
}

// A widget node whose children are what `children` gives for its widget.
class CoveringAccessible : public QAccessibleWidget {
 public:
  using Children = QList<QWidget*> (*)(const QWidget* widget);
  CoveringAccessible(QWidget* widget, Children children)
      : QAccessibleWidget(widget), m_children(children) {}

  int childCount() const override { return int(m_children(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = m_children(widget());
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return int(m_children(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  Children m_children;
};

// Whether Qt would give the widget its plain widget node: none of its Qt classes is more than
// QWidget.
bool plainWidget(const QObject* object) {
  const QMetaObject* meta = object->metaObject();
  while (meta && QByteArrayView(meta->className()).startsWith("meridale::"))
    meta = meta->superClass();
  return meta == &QWidget::staticMetaObject;
}

QAccessibleInterface* coveringFactory(const QString&, QObject* object) {
  if (!object->isWidgetType() || !plainWidget(object)) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (qobject_cast<OverlayHost*>(widget)) return new CoveringAccessible(widget, layerChildren);
  // A window may take its layer after a reader has asked about it.
  if (widget->isWindow()) return new CoveringAccessible(widget, windowChildren);
  return nullptr;
}

}  // namespace

QString layerName(const QWidget* content) {
  if (!content) return {};
  if (!content->accessibleName().isEmpty()) return content->accessibleName();
  // In reading order: a part named for readers that is no control of its own, or a text.
  for (const QWidget* part : content->findChildren<QWidget*>()) {
    if (!part->isVisibleTo(content)) continue;
    if (!part->accessibleName().isEmpty() && !(part->focusPolicy() & Qt::TabFocus))
      return part->accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(part);
        label && !label->text().trimmed().isEmpty())
      return label->text().trimmed();
  }
  return {};
}

void keepReadersOnTheOpenLayer() {
  static const bool installed = [] {
    QAccessible::installFactory(coveringFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace meridale
