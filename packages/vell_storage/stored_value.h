#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <variant>

namespace meridale {

/// A value as the preferences store keeps it: a text, a 64-bit integer, a double or a boolean.
using StoredValue = std::variant<QString, qint64, double, bool>;

/// A map that keeps its keys in insertion order; assigning to a present key keeps its place.
template <class V>
using OrderedMap = nlohmann::ordered_map<QString, V>;

/// The text form of a stored value: the text itself, or the number or boolean written out.
QString storedValueText(const StoredValue& value);

}  // namespace meridale
