#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>

// A progressive JPEG whose last scan is repeated until it has `scans` scans: small on disk and
// valid to a decoder, which makes one more pass over every pixel for each scan. The tests of
// every place that decodes outside pictures share it.
namespace meridale::test {

inline QByteArray progressiveJpeg(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x * 7, y * 5, (x + y) * 3));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setProgressiveScanWrite(true);
  writer.write(image);
  return bytes;
}

inline QByteArray manyScansJpeg(QSize size, int scans) {
  QByteArray jpeg = progressiveJpeg(size);
  const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
  const qsizetype end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
  const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
  int have = 0;
  for (qsizetype at = jpeg.indexOf(QByteArray("\xff\xda", 2)); at >= 0;
       at = jpeg.indexOf(QByteArray("\xff\xda", 2), at + 2))
    ++have;
  QByteArray repeats;
  for (int i = have; i < scans; ++i) repeats += scan;
  return jpeg.insert(end, repeats);
}

}  // namespace meridale::test
