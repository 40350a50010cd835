#pragma once

#include <QString>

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

/// Marks the seed of the server file at `path` as done without writing it, so that server
/// starts without the seeded documents (as one that never had a configuration).
void withholdServerSeed(const QString& path);

}  // namespace meridale
