/*
 * Rebuilds a widget's single child on demand and folds repeated requests into one build: a request
 * sets m_dirty and queues build(), which clears the flag when the event loop reaches it. The first
 * build runs directly in the constructor.
 */
#include "app/ui/auth/rebuild_scope.h"

#include <QVBoxLayout>

namespace meridale {

RebuildScope::RebuildScope(Builder builder, RebuildScopeKey* key, QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  registerWith(key);
  build();
}

void RebuildScope::update(Builder builder, RebuildScopeKey* key) {
  m_builder = std::move(builder);
  registerWith(key);
  markDirty();
}

void RebuildScope::registerWith(RebuildScopeKey* key) {
  // Without this, a replaced key that is still alive would go on triggering rebuilds. A null key
  // leaves the scope to update() alone.
  disconnect(m_connection);
  m_key = key;
  if (key)
    m_connection = connect(key, &RebuildScopeKey::rebuild, this, [this] {
      // A scope off the screen builds again when it is next updated.
      if (isVisible()) markDirty();
    });
}

void RebuildScope::markDirty() {
  if (m_dirty) return;
  m_dirty = true;
  QMetaObject::invokeMethod(this, &RebuildScope::build, Qt::QueuedConnection);
}

void RebuildScope::build() {
  m_dirty = false;
  delete m_child;
  m_child = m_builder ? m_builder(this) : nullptr;
  if (m_child) layout()->addWidget(m_child);
  ++m_builds;
}

}  // namespace meridale
