#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace meridale {

/// The key that scopes of one screen share: rebuild() has each shown scope under it build its
/// child again, once, on the next turn of the event loop. A page makes new keys each time it
/// builds and hands them to its existing scopes.
class RebuildScopeKey : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void rebuild();
};

/// A container that builds its child with its builder, and builds it anew (deleting the old one)
/// when its key's rebuild fires, unless it is hidden or already due to rebuild.
class RebuildScope : public QWidget {
  Q_OBJECT
 public:
  /// Builds the child; `context` is the scope.
  using Builder = std::function<QWidget*(QWidget* context)>;

  RebuildScope(Builder builder, RebuildScopeKey* key, QWidget* parent = nullptr);

  /// The update of a page built again: follows the new key and builder, and rebuilds.
  void update(Builder builder, RebuildScopeKey* key);

  QWidget* child() const { return m_child; }
  RebuildScopeKey* scopeKey() const { return m_key; }
  /// How many times the child was built.
  int buildCount() const { return m_builds; }

 private:
  void registerWith(RebuildScopeKey* key);
  void markDirty();
  void build();

  Builder m_builder;
  QPointer<RebuildScopeKey> m_key;
  QMetaObject::Connection m_connection;
  QPointer<QWidget> m_child;
  bool m_dirty = false;
  int m_builds = 0;
};

}  // namespace meridale
