#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "packages/tamsel/errors.h"
#include "packages/vell_storage/json_text.h"
#include "packages/vell_storage/stored_value.h"
#include "packages/vell_storage/type_name.h"

namespace meridale {

/// The typed writes and reads that every storage builds on its own setString, setInt,
/// setDouble, setBool, getString and getKeys. Derived is the storage (CRTP).
template <class Derived>
class GenericStorageOperationsMixin {
 public:
  /// Writes `value` by its type: texts, integers, doubles and booleans as themselves;
  /// date-times and durations as integer milliseconds; string lists, JSON objects and lists of
  /// JSON objects as JSON text; enumerations (with a toName) by name; bytes as Base64.
  /// Any other type fails with UnsupportedError before anything is written.
  template <class V>
  QCoro::Task<> set(QString key, V value) {
    auto& self = static_cast<Derived&>(*this);
    using T = std::decay_t<V>;
    if constexpr (std::is_same_v<T, StoredValue>) {
      if (auto* text = std::get_if<QString>(&value)) co_await self.setString(key, *text);
      if (auto* number = std::get_if<qint64>(&value)) co_await self.setInt(key, *number);
      if (auto* number = std::get_if<double>(&value)) co_await self.setDouble(key, *number);
      if (auto* flag = std::get_if<bool>(&value)) co_await self.setBool(key, *flag);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
      // Before the text test: a QByteArray converts to QString.
      co_await self.setBytes(key, value);
    } else if constexpr (std::is_convertible_v<T, QString>) {
      co_await self.setString(key, QString(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
      co_await self.setString(key, QString::fromStdString(value));
    } else if constexpr (std::is_same_v<T, bool>) {
      co_await self.setBool(key, value);
    } else if constexpr (std::is_integral_v<T>) {
      co_await self.setInt(key, static_cast<qint64>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      co_await self.setDouble(key, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
      co_await self.setDateTime(key, value);
    } else if constexpr (IsDuration<T>::value) {
      co_await self.setDuration(key, value);
    } else if constexpr (std::is_same_v<T, QStringList>) {
      co_await self.setStringList(key, value);
    } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
      if (!value.is_object()) throwUnsupported<T>();
      co_await self.setJson(key, value);
    } else if constexpr (std::is_same_v<T, std::vector<nlohmann::ordered_json>>) {
      for (const auto& element : value)
        if (!element.is_object()) throwUnsupported<T>();
      co_await self.setJsonList(key, value);
    } else if constexpr (std::is_enum_v<T> && requires(T e) { toName(e); }) {
      co_await self.setString(key, nameText(toName(value)));
    } else {
      throwUnsupported<T>();
    }
  }

  /// Writes every entry with `set`, all started at once; nothing for an empty map.
  /// Fails with the first failure once every write has ended.
  template <class V>
  QCoro::Task<> setAll(OrderedMap<V> entries) {
    std::vector<QCoro::Task<>> writes;
    writes.reserve(entries.size());
    for (const auto& [key, value] : entries) writes.push_back(set(key, value));
    std::exception_ptr failure;
    for (auto& write : writes) {
      try {
        co_await write;
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  /// Stores the list as the text of its JSON array.
  QCoro::Task<> setStringList(QString key, QStringList list) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& text : list) array.push_back(text.toStdString());
    co_await static_cast<Derived&>(*this).setString(key, jsonText(array));
  }

  /// Stores the object as its compact JSON text.
  QCoro::Task<> setJson(QString key, nlohmann::ordered_json object) {
    co_await static_cast<Derived&>(*this).setString(key, jsonText(object));
  }

  /// Stores the objects as the compact text of their JSON array.
  QCoro::Task<> setJsonList(QString key, std::vector<nlohmann::ordered_json> list) {
    co_await static_cast<Derived&>(*this).setString(key, jsonText(nlohmann::ordered_json(list)));
  }

  /// Stores the bytes as standard Base64 text with padding.
  QCoro::Task<> setBytes(QString key, QByteArray bytes) {
    co_await static_cast<Derived&>(*this).setString(key, QString::fromLatin1(bytes.toBase64()));
  }

  /// Stores whole milliseconds, truncated toward zero.
  template <class Rep, class Period>
  QCoro::Task<> setDuration(QString key, std::chrono::duration<Rep, Period> duration) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    co_await static_cast<Derived&>(*this).setInt(key, static_cast<qint64>(ms));
  }

  /// Stores the instant as milliseconds since the epoch (UTC).
  QCoro::Task<> setDateTime(QString key, QDateTime dateTime) {
    co_await static_cast<Derived&>(*this).setInt(key, dateTime.toMSecsSinceEpoch());
  }

  /// The JSON object stored as text under `key`; absent when there is none, the text is not
  /// valid JSON or holds another kind of value.
  QCoro::Task<std::optional<nlohmann::ordered_json>> getJson(QString key) {
    const auto text = co_await static_cast<Derived&>(*this).getString(key);
    if (!text) co_return std::nullopt;
    auto value = tryJsonDecode(*text);
    if (!value || !value->is_object()) co_return std::nullopt;
    co_return value;
  }

  /// The list of JSON objects stored as text under `key`; absent when there is none, the text
  /// is not valid JSON or not an array. An element that is not an object throws JsonTypeError.
  QCoro::Task<std::optional<std::vector<nlohmann::ordered_json>>> getJsonList(QString key) {
    const auto text = co_await static_cast<Derived&>(*this).getString(key);
    if (!text) co_return std::nullopt;
    auto value = tryJsonDecode(*text);
    if (!value || !value->is_array()) co_return std::nullopt;
    std::vector<nlohmann::ordered_json> list;
    for (auto& element : *value) {
      if (!element.is_object())
        throw JsonTypeError(std::string("Expected a list of JSON objects but found an element of "
                                        "type ") +
                            element.type_name());
      list.push_back(std::move(element));
    }
    co_return list;
  }

  /// Whether anything at all is stored.
  QCoro::Task<bool> isNotEmpty() {
    const auto keys = co_await static_cast<Derived&>(*this).getKeys();
    co_return !keys.isEmpty();
  }

 private:
  template <class T>
  struct IsDuration : std::false_type {};
  template <class Rep, class Period>
  struct IsDuration<std::chrono::duration<Rep, Period>> : std::true_type {};

  template <class T>
  [[noreturn]] static void throwUnsupported() {
    throw UnsupportedError(("Type " + typeName<T>() + " is not supported").toStdString());
  }

  template <class N>
  static QString nameText(const N& name) {
    if constexpr (std::is_convertible_v<N, QString>)
      return QString(name);
    else
      return QString::fromStdString(std::string(name));
  }
};

}  // namespace meridale
