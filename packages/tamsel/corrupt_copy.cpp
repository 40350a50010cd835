/*
 * Keeps numbered copies of a damaged file beside it, so that its bytes outlive a repair. The
 * directory is the only record: keepCorruptCopy lists the numbers there, returns the newest copy
 * if it already holds the same bytes, and otherwise writes the next number before deleting the
 * oldest ones. A separate name check recognises temporary files left by an interrupted save.
 */
#include "packages/tamsel/corrupt_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

#include "packages/tamsel/owner_only.h"

namespace meridale {

QList<int> corruptCopyNumbers(const QString& path) {
  const QFileInfo info(path);
  const QString prefix = info.fileName() + kCorruptCopyInfix;
  QList<int> numbers;
  for (const QString& entry :
       info.absoluteDir().entryList({prefix + "*"}, QDir::Files | QDir::Hidden)) {
    bool ok = false;
    const int n = entry.sliced(prefix.size()).toInt(&ok);
    // A temporary name ending in 3.aB12xY fails the conversion and is skipped.
    if (ok && n > 0) numbers.append(n);
  }
  // Name order puts 10 before 2, and keepCorruptCopy takes last() as the highest.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

QString keepCorruptCopy(const QString& path, const QByteArray& bytes, int kept) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  const QString prefix = info.fileName() + kCorruptCopyInfix;
  QList<int> numbers = corruptCopyNumbers(path);
  if (!numbers.isEmpty()) {
    // A writer killed after the copy and before the repair leaves the copy; one is enough.
    const QString newest = folder.filePath(prefix + QString::number(numbers.last()));
    QFile file(newest);
    if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
      return newest;
  }
  const int next = numbers.isEmpty() ? 1 : numbers.last() + 1;
  const QString copyPath = folder.filePath(prefix + QString::number(next));
  QSaveFile copy(copyPath);
  // The copy holds the user's data as the file did: no one else may read it.
  if (!copy.open(QIODevice::WriteOnly) || !makeOwnerOnly(copy.handle()) ||
      copy.write(bytes) != bytes.size() || !copy.commit())
    throw std::runtime_error(
        ("Cannot keep a copy of the damaged file " + path + ": " + copy.errorString())
            .toStdString());
  numbers.append(next);
  // With kept 3 and numbers 1 to 4, only 1 goes. A kept below 1 would delete the new copy too.
  for (qsizetype i = 0; i + kept < numbers.size(); ++i)
    QFile::remove(folder.filePath(prefix + QString::number(numbers[i])));
  return copyPath;
}

// Accepts notes.json.aB12xY and notes.json.corrupt-3.aB12xY for notes.json, but not the finished
// copy notes.json.corrupt-3.
bool isSaveFileLeftover(const QString& fileName, const QString& baseName) {
  const QRegularExpression leftover("^" + QRegularExpression::escape(baseName) +
                                    "(\\.corrupt-\\d+)?\\.[A-Za-z0-9]{6}$");
  return leftover.match(fileName).hasMatch();
}

}  // namespace meridale
