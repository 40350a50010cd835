#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace meridale::e2e {

/// The documents of `collection` as the embedded cloud's database file holds them, read past
/// every app; empty when the file cannot be read.
std::vector<nlohmann::json> cloudDocuments(const QString& databasePath, const QString& collection);

}  // namespace meridale::e2e
