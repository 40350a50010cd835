#include "app/ui/overlay/covered_page_accessible.h"

#include <QAccessibleWidget>
#include <QByteArrayView>
#include <QFocusFrame>
#include <QMenu>
#include <QMenuBar>

#include "app/ui/overlay/overlay_host.h"

namespace meridale {

namespace {

OverlayHost* hostOf(const QWidget* window) {
  return window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
}

// The window's children that an open layer covers: everything but the layer itself and the
// window's menu bar, which stays in use over every layer.
bool coveredInWindow(const QWidget* window, const QWidget* child) {
  const OverlayHost* host = hostOf(window);
  return host && child != host && !qobject_cast<const QMenuBar*>(child) && host->coveringEntry();
}

// The layer's entries stacked below the one that keeps the keys.
bool coveredInLayer(const QWidget* layer, const QWidget* child) {
  const auto* host = static_cast<const OverlayHost*>(layer);
  const QWidget* covering = host->coveringEntry();
  if (!covering) return false;
  const QList<QWidget*> entries = host->entries();
  const qsizetype at = entries.indexOf(const_cast<QWidget*>(child));
  return at >= 0 && at < entries.indexOf(const_cast<QWidget*>(covering));
}

// A widget node whose children are the ordinary node's less those `covered` leaves out.
class CoveringAccessible : public QAccessibleWidget {
 public:
  using Covered = bool (*)(const QWidget* parent, const QWidget* child);
  CoveringAccessible(QWidget* widget, Covered covered)
      : QAccessibleWidget(widget), m_covered(covered) {}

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
  // As the ordinary node counts them: the child widgets that are not windows, menus or the
  // focus frame.
  QList<QWidget*> shown() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child && !child->isWindow() && !qobject_cast<QMenu*>(child) &&
          !qobject_cast<QFocusFrame*>(child) && !m_covered(widget(), child))
        children.append(child);
    }
    return children;
  }

  Covered m_covered;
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
  if (qobject_cast<OverlayHost*>(widget)) return new CoveringAccessible(widget, coveredInLayer);
  // A window may take its layer after a reader has asked about it.
  if (widget->isWindow()) return new CoveringAccessible(widget, coveredInWindow);
  return nullptr;
}

}  // namespace

void keepReadersOnTheOpenLayer() {
  static const bool installed = [] {
    QAccessible::installFactory(coveringFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace meridale
