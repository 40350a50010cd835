/*
 * Tells a damaged SQLite file from one that merely cannot be opened, and moves a damaged one aside
 * under the next free number, pruning the oldest copies.
 */
#include "platform/sqlite/damaged_database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <memory>
#include <stdexcept>
#include <string>

#include "packages/tamsel/corrupt_copy.h"

namespace meridale {

namespace {

// Extended codes keep the primary code in their low byte: 267, SQLITE_CORRUPT_VTAB, gives 11,
// SQLITE_CORRUPT.
bool isDamageCode(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

bool isDamagedDatabase(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Owned before the result is tested, because a failed open usually still returns a handle that
  // must be closed.
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  if (opened != SQLITE_OK) return isDamageCode(opened);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_stmt* statement = nullptr;
  // Reads every page once: a halved file fails here even where its schema still reads.
  const int prepared = sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &statement, nullptr);
  if (prepared != SQLITE_OK) return isDamageCode(prepared);
  // Declared after `db` and so finalized before it; sqlite3_close refuses a connection with open
  // statements.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> check(statement, sqlite3_finalize);
  const int stepped = sqlite3_step(statement);
  // A locked file ends here with SQLITE_BUSY, which does not count as damage.
  if (stepped != SQLITE_ROW) return isDamageCode(stepped);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  return !text || std::string(text) != "ok";
}

QString setAsideDamagedDatabase(const QString& path, int kept) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  const QString prefix = info.fileName() + kCorruptCopyInfix;
  QList<int> numbers = corruptCopyNumbers(path);
  // Counts on from the last number without filling gaps: after copies 2 and 5 comes 6.
  const int next = numbers.isEmpty() ? 1 : numbers.last() + 1;
  const QString aside = folder.filePath(prefix + QString::number(next));
  if (!QFile::rename(path, aside))
    throw std::runtime_error(
        ("Cannot set the damaged database " + path + " aside as " + aside).toStdString());
  // The journal holds the newest pages; it belongs with the copy, not with a new file.
  if (QFile::exists(path + "-wal")) QFile::rename(path + "-wal", aside + "-wal");
  // Only an index into the WAL, which SQLite rebuilds, so it is not kept with the copy.
  QFile::remove(path + "-shm");
  QFile::remove(path + "-journal");
  numbers.append(next);
  // Oldest first: with copies 1 to 4 and `kept` 3, only i = 0 passes, and copy 1 goes.
  for (qsizetype i = 0; i + kept < numbers.size(); ++i) {
    const QString old = folder.filePath(prefix + QString::number(numbers[i]));
    QFile::remove(old);
    QFile::remove(old + "-wal");
  }
  return aside;
}

}  // namespace meridale
