#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "packages/vell_storage/json_text.h"
#include "packages/vell_storage/serializable_item_holder.h"
#include "packages/vell_storage/type_name.h"

namespace meridale {

/// A holder that stores its value as the compact JSON text of an object.
template <class T>
class JsonItemHolder : public SerializableItemHolder<T> {
 public:
  using FromJson = std::function<T(const nlohmann::ordered_json&)>;
  using ToJson = std::function<nlohmann::ordered_json(const T&)>;

  JsonItemHolder(BaseStorage& store, QString key, FromJson fromJson, ToJson toJson)
      : SerializableItemHolder<T>(store, std::move(key)),
        m_fromJson(std::move(fromJson)),
        m_toJson(std::move(toJson)) {}

  QString typeName() const override { return "JsonItemHolder<" + meridale::typeName<T>() + ">"; }

  QString serialize(const T& value) const override { return jsonText(m_toJson(value)); }

  /// Throws for invalid JSON, for a value that is not an object, and whatever fromJson throws.
  T deserialize(const QString& text) const override { return m_fromJson(decodeJsonObject(text)); }

 private:
  FromJson m_fromJson;
  ToJson m_toJson;
};

}  // namespace meridale
