#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace meridale {

class SqliteDatabase;

/// The documents every server starts with, written on the server side (past the access rules,
/// never as a client write), once per server file: a seeded document the server later changes
/// or deletes is left so. Today that is "configs"/"database", the place-search configuration
/// with "lite" and "all" both on the embedded place table.
void seedServerDocuments(SqliteDatabase& server);

/// Writes the seeded documents the server file at `path` lacks, now, whether or not it was
/// seeded or withheld before, as an operator seeding a server by hand. Throws
/// DocumentStoreError ("unavailable") when the file cannot be opened.
void writeServerSeed(const QString& path);

/// Writes `data` whole as the document "collection/id" of the server file at `path`, past the
/// access rules, as an operator publishing reference data ("changelogs"); the document of that
/// id is replaced, and left alone when it already holds `data`. Throws DocumentStoreError
/// ("unavailable") when the file cannot be opened or written.
void writeServerDocument(const QString& path, const std::string& collection, const std::string& id,
                         const nlohmann::ordered_json& data);

/// Marks the seed of the server file at `path` as done without writing it, so that server
/// starts without the seeded documents (as one that never had a configuration).
void withholdServerSeed(const QString& path);

}  // namespace meridale
