#include "packages/tamsel_ui/ancestor_lookup.h"

#include <QList>
#include <QPointer>

namespace meridale {

namespace {

// Lives as a child of the widget it describes, so it goes away with it.
class AncestorNode : public QObject {
 public:
  explicit AncestorNode(QWidget* owner) : QObject(owner) { setObjectName(kName); }
  static constexpr const char* kName = "meridale.ancestor-node";

  static AncestorNode* find(const QWidget* owner) {
    // Widget children are skipped on a flag: a list holds hundreds of rows, and every lookup
    // from inside one passes it.
    for (QObject* child : owner->children())
      if (!child->isWidgetType() && child->objectName() == QLatin1String(kName))
        return static_cast<AncestorNode*>(child);
    return nullptr;
  }
  static AncestorNode* ensure(QWidget* owner) {
    if (auto* node = find(owner)) return node;
    return new AncestorNode(owner);
  }

  QList<QPointer<QObject>> provided;
  QPointer<QWidget> logicalParent;
  bool hasLogicalParent = false;
};

}  // namespace

void AncestorLookup::provide(QWidget* owner, QObject* value) {
  AncestorNode::ensure(owner)->provided.prepend(value);
}

void AncestorLookup::setLogicalParent(QWidget* widget, QWidget* logicalParent) {
  auto* node = AncestorNode::ensure(widget);
  node->logicalParent = logicalParent;
  node->hasLogicalParent = logicalParent != nullptr;
}

QWidget* AncestorLookup::parentOf(const QWidget* widget) {
  if (!widget) return nullptr;
  if (auto* node = AncestorNode::find(widget); node && node->hasLogicalParent)
    return node->logicalParent;  // null once the opener is gone: the lookup ends there
  return widget->parentWidget();
}

QObject* AncestorLookup::providedBy(const QWidget* owner, const QMetaObject& type) {
  auto* node = AncestorNode::find(owner);
  if (!node) return nullptr;
  for (const auto& value : node->provided)
    if (value && type.cast(value.data())) return value.data();
  return nullptr;
}

}  // namespace meridale
