#pragma once

#include <zlib.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <QtGlobal>
#include <memory>

#include "tests/support/log_capture.h"

namespace meridale::test {

/// Seals a frame body (key type onwards) with a correct length and checksum.
inline QByteArray frameOf(const QByteArray& body) {
  QByteArray frame(4, '\0');
  qToLittleEndian<quint32>(body.size() + 8, frame.data());
  frame += body;
  const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(frame.data()), frame.size());
  char b[4];
  qToLittleEndian(crc, b);
  return frame + QByteArray(b, 4);
}

}  // namespace meridale::test
