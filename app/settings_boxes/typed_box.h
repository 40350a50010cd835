#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>

#include "app/settings_boxes/box_setting.h"
#include "platform/box_store/box.h"

namespace meridale {

/// Typed reads and writes of an open box through BoxSetting keys.
class TypedBox {
 public:
  explicit TypedBox(Box& box) : m_box(&box) {}

  /// The box underneath.
  Box& box() const { return *m_box; }

  /// The stored value of setting, or its default when the key is absent. A stored value of
  /// another type reads as the default and logs an error.
  template <typename T>
  std::optional<T> get(const BoxSetting<T>& setting) const {
    const QVariant value = stored(setting.key, QMetaType::fromType<T>());
    if (!value.isValid()) return setting.defaultValue;
    return value.value<T>();
  }

  /// The stored value of setting, or fallback when it reads as absent.
  template <typename T>
  T get(const BoxSetting<T>& setting, std::type_identity_t<T> fallback) const {
    return get(setting).value_or(std::move(fallback));
  }

  /// Stores value under the setting's key; completes when written, throws BoxStoreError when the
  /// write fails.
  template <typename T>
  QCoro::Task<void> set(const BoxSetting<T>& setting, std::type_identity_t<T> value) {
    return m_box->put(QString(setting.key), QVariant::fromValue(std::move(value)));
  }

  /// Deletes the setting's key, so it reads as its default again. Fails like set.
  template <typename T>
  QCoro::Task<void> remove(const BoxSetting<T>& setting) {
    return m_box->deleteKey(QString(setting.key));
  }

  /// Calls onChange after each put or deletion of one of keys, until context is destroyed.
  QMetaObject::Connection listen(const QStringList& keys, QObject* context,
                                 std::function<void()> onChange) const;

 private:
  // The stored value of key when it has the expected type, else an invalid QVariant.
  QVariant stored(const char* key, QMetaType expected) const;

  Box* m_box;
};

}  // namespace meridale
