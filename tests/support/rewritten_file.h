#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

namespace meridale::test {

/// Puts `change` of its bytes in place of the file at `path` and returns what it wrote; a file
/// that cannot be opened fails the test.
inline QByteArray rewriteFile(const QString& path,
                              const std::function<QByteArray(QByteArray)>& change) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    ADD_FAILURE() << "cannot open " << path.toStdString();
    return {};
  }
  const QByteArray changed = change(file.readAll());
  EXPECT_TRUE(file.resize(0));
  EXPECT_EQ(file.write(changed), changed.size());
  return changed;
}

/// Junk over the first page of a database's bytes: they no longer open as a database.
inline QByteArray junkFirstPage(QByteArray bytes) {
  return bytes.replace(0, 4096, QByteArray(4096, 'x'));
}

}  // namespace meridale::test
