#pragma once

#include <QString>

namespace meridale {

/// Whether the file at `path` is a damaged SQLite database: no database at all, or one whose
/// pages do not check. A file that is missing, locked or unreadable for its rights is not.
bool isDamagedDatabase(const QString& path);

/// Moves the damaged database at `path` aside as "<path>.corrupt-<n>" (n one above the highest
/// kept; its journal goes along as "<path>.corrupt-<n>-wal") so that a new file can take its
/// place, and removes the oldest copies past `kept`. Nothing is deleted but those old copies.
/// Returns the new path; throws std::runtime_error when the file cannot be moved.
QString setAsideDamagedDatabase(const QString& path, int kept = 3);

}  // namespace meridale
