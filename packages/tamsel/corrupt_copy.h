#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace meridale {

/// What a damaged file's kept copy adds to its name before its number.
inline constexpr const char* kCorruptCopyInfix = ".corrupt-";

/// The numbers n of the copies "<path>.corrupt-<n>" beside `path`, lowest first.
QList<int> corruptCopyNumbers(const QString& path);

/// Keeps `bytes`, the content of the damaged file `path`, beside it as "<path>.corrupt-<n>" (n one
/// above the highest kept) before the caller repairs or replaces the file, and removes the oldest
/// copies past `kept`. The copy is written whole or not at all; when it equals the newest copy
/// nothing is written. Returns the copy's path; throws std::runtime_error when it cannot be
/// written.
QString keepCorruptCopy(const QString& path, const QByteArray& bytes, int kept);

/// Whether `fileName` is a temporary file that writing `baseName`, or one of its corrupt
/// copies, through a QSaveFile leaves behind when the writer is killed.
bool isSaveFileLeftover(const QString& fileName, const QString& baseName);

}  // namespace meridale
