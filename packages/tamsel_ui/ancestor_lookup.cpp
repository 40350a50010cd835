#include "packages/tamsel_ui/ancestor_lookup.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <memory>

namespace meridale {

namespace {

// What a widget provides and where its lookups continue. Held in a property of the widget, not
// in a child to search for: a list holds thousands of rows, and every lookup from inside one
// passes it. The property goes with the widget, after its children, so a child's destructor
// still finds what is above it.
struct AncestorNode {
  static constexpr const char* kName = "meridale.ancestor-node";

  QList<QPointer<QObject>> provided;
  QPointer<QWidget> logicalParent;
  bool hasLogicalParent = false;
};

using AncestorNodePtr = std::shared_ptr<AncestorNode>;

}  // namespace

}  // namespace meridale

Q_DECLARE_METATYPE(meridale::AncestorNodePtr)

namespace meridale {

namespace {

// The node again, as a child of its widget: reading the property searches every property the
// widget's classes declare first, and a lookup reads the node of each provider above it, several
// times a paint. Looked for among the first children only, where it lands when a widget provides
// as it is made; past them, and once the children are being deleted, the property still answers.
class NodeMarker final : public QObject {
 public:
  NodeMarker(QWidget* owner, AncestorNodePtr node) : QObject(owner), node(std::move(node)) {}
  const AncestorNodePtr node;
};

constexpr qsizetype kMarkerReach = 8;

AncestorNodePtr nodeOf(const QWidget* owner) {
  // Most widgets on the way up hold no dynamic property at all. Compared in place: a lookup
  // passes some twenty widgets.
  const QList<QByteArray> names = owner->dynamicPropertyNames();
  if (std::none_of(names.begin(), names.end(),
                   [](const QByteArray& name) { return name == AncestorNode::kName; }))
    return nullptr;
  const QObjectList& children = owner->children();
  for (qsizetype i = 0; i < std::min(children.size(), kMarkerReach); ++i) {
    // The marker declares no meta-object of its own, unlike widgets, layouts and timers.
    const QObject* child = children[i];
    if (!child || child->metaObject() != &QObject::staticMetaObject) continue;
    if (const auto* marker = dynamic_cast<const NodeMarker*>(child)) return marker->node;
  }
  return owner->property(AncestorNode::kName).value<AncestorNodePtr>();
}

QObject* providedIn(const AncestorNode& node, const QMetaObject& type) {
  for (const auto& value : node.provided)
    if (value && type.cast(value.data())) return value.data();
  return nullptr;
}

AncestorNodePtr ensureNode(QWidget* owner) {
  if (AncestorNodePtr node = nodeOf(owner)) return node;
  auto node = std::make_shared<AncestorNode>();
  owner->setProperty(AncestorNode::kName, QVariant::fromValue(node));
  new NodeMarker(owner, node);
  return node;
}

}  // namespace

void AncestorLookup::provide(QWidget* owner, QObject* value) {
  ensureNode(owner)->provided.prepend(value);
}

void AncestorLookup::setLogicalParent(QWidget* widget, QWidget* logicalParent) {
  const AncestorNodePtr node = ensureNode(widget);
  node->logicalParent = logicalParent;
  node->hasLogicalParent = logicalParent != nullptr;
}

QWidget* AncestorLookup::parentOf(const QWidget* widget) {
  if (!widget) return nullptr;
  if (const AncestorNodePtr node = nodeOf(widget); node && node->hasLogicalParent)
    return node->logicalParent;  // null once the opener is gone: the lookup ends there
  return widget->parentWidget();
}

QObject* AncestorLookup::providedBy(const QWidget* owner, const QMetaObject& type) {
  const AncestorNodePtr node = nodeOf(owner);
  return node ? providedIn(*node, type) : nullptr;
}

QObject* AncestorLookup::nearestOf(const QWidget* from, const QMetaObject& type) {
  // Each widget's node is read once, for what it provides and for where the walk goes next. Only
  // a widget type, or QObject, can be one of the widgets passed.
  const bool widgetType =
      type.inherits(&QWidget::staticMetaObject) || QWidget::staticMetaObject.inherits(&type);
  for (QWidget* w = parentOf(from); w;) {
    if (QObject* self = widgetType ? type.cast(w) : nullptr) return self;
    const AncestorNodePtr node = nodeOf(w);
    if (!node) {
      w = w->parentWidget();
      continue;
    }
    if (QObject* provided = providedIn(*node, type)) return provided;
    w = node->hasLogicalParent ? node->logicalParent.data() : w->parentWidget();
  }
  return nullptr;
}

}  // namespace meridale
