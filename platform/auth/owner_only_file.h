#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace meridale {

/// Writes `bytes` to a file that only its owner may read, creating it so from the start;
/// false when it could not be written whole.
inline bool writeOwnerOnly(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile::remove(path);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return false;
  return file.write(bytes) == bytes.size();
}

}  // namespace meridale
