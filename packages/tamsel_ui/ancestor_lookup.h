#pragma once

#include <QByteArray>
#include <QObject>
#include <QWidget>

namespace meridale {

// Lets a screen hand a store to the widgets below it. Lookups climb the parent
// chain; a widget with a logical parent (an overlay entry) climbs to that one
// instead, so a pop-over finds what the page that opened it provides.
class AncestorLookup {
 public:
  // Makes `value` available to every widget below `owner`. The link ends when
  // either object is destroyed.
  static void provide(QWidget* owner, QObject* value);
  // Sets where lookups continue after `widget`, in place of its parent widget.
  static void setLogicalParent(QWidget* widget, QWidget* logicalParent);
  // The widget a lookup visits after `widget`: its logical parent, else its parent.
  static QWidget* parentOf(const QWidget* widget);

  // The nearest object of type T above `from` (not `from` itself): an ancestor that
  // is a T or provides one. Returns nullptr when there is none.
  template <class T>
  static T* nearest(const QWidget* from) {
    return static_cast<T*>(nearestOf(from, T::staticMetaObject));
  }

  // Like nearest, but a T provided on `from` itself counts first.
  template <class T>
  static T* find(const QWidget* from) {
    if (!from) return nullptr;
    if (auto* own = providedBy(from, T::staticMetaObject)) return static_cast<T*>(own);
    return nearest<T>(from);
  }

 private:
  // An object that `type` casts to: one `owner` provides, or the nearest above `from`.
  static QObject* providedBy(const QWidget* owner, const QMetaObject& type);
  static QObject* nearestOf(const QWidget* from, const QMetaObject& type);
};

}  // namespace meridale
