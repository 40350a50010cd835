#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace meridale {

/// Whether the file at `path` is a damaged SQLite database: no database at all, or one whose
/// pages do not check. A file that is missing, locked or unreadable for its rights is not.
bool isDamagedDatabase(const QString& path);

/// Moves the damaged database at `path` aside as "<path>.corrupt-<n>" (n one above the highest
/// kept; its journal goes along as "<path>.corrupt-<n>-wal") so that a new file can take its
/// place, and removes the oldest copies past `kept`. Nothing is deleted but those old copies.
/// Returns the new path; throws std::runtime_error when the file cannot be moved.
QString setAsideDamagedDatabase(const QString& path, int kept = 3);

/// Opens, through `open`, a database that holds only what can be made again (a queue, bindings
/// that devices renew): a damaged file, found before or by `open`, is set aside, `setAside` is
/// told the copy's path, and `open` makes a new file. Rethrows what `open` throws for a file
/// that is not damaged.
template <class Open>
auto openRenewableDatabase(const QString& path, Open open,
                           const std::function<void(const QString& copy)>& setAside) {
  if (isDamagedDatabase(path)) setAside(setAsideDamagedDatabase(path));
  try {
    return open();
  } catch (const std::exception&) {
    if (!isDamagedDatabase(path)) throw;
  }
  setAside(setAsideDamagedDatabase(path));
  return open();
}

}  // namespace meridale
