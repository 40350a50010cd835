#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "packages/vell_storage/json_text.h"
#include "packages/vell_storage/serializable_storage_container.h"
#include "packages/vell_storage/type_name.h"

namespace meridale {

/// A container that stores each item as the compact JSON text of an object.
template <class T>
class JsonStorageContainer : public SerializableStorageContainer<T> {
 public:
  using FromJson = std::function<T(const nlohmann::ordered_json&)>;
  using ToJson = std::function<nlohmann::ordered_json(const T&)>;
  using IdFunction = typename SerializableStorageContainer<T>::IdFunction;

  JsonStorageContainer(QString name, std::shared_ptr<StorageBackend> backend, FromJson fromJson,
                       IdFunction idFunction, ToJson toJson)
      : SerializableStorageContainer<T>(std::move(name), std::move(backend), std::move(idFunction)),
        m_fromJson(std::move(fromJson)),
        m_toJson(std::move(toJson)) {}

  QString typeName() const override {
    return "JsonStorageContainer<" + meridale::typeName<T>() + ">";
  }

  QString serialize(const T& item) const override { return jsonText(m_toJson(item)); }

  /// Throws for invalid JSON, for a value that is not an object, and whatever fromJson throws.
  T deserialize(const QString& text) const override { return m_fromJson(decodeJsonObject(text)); }

 private:
  FromJson m_fromJson;
  ToJson m_toJson;
};

}  // namespace meridale
