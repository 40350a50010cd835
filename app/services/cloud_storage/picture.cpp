#include "app/services/cloud_storage/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <stdexcept>

namespace meridale {

std::optional<Picture> decodePicture(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  reader.setDecideFormatFromContent(true);
  // The size comes from the header, so a decompression bomb is refused before decoding.
  const QSize size = reader.size();
  if (size.isValid() && qint64(size.width()) * size.height() > kMaxDecodedPixels) {
    return std::nullopt;
  }
  Picture picture;
  const int count = std::max(1, reader.imageCount());
  for (int i = 0; i < count; ++i) {
    QImage image;
    if (!reader.read(&image)) break;
    if (qint64(image.width()) * image.height() > kMaxDecodedPixels) return std::nullopt;
    picture.frames.push_back({std::move(image), std::max(0, reader.nextImageDelay())});
  }
  if (picture.frames.empty()) return std::nullopt;
  picture.loopCount = reader.loopCount();
  return picture;
}

QSize targetPictureSize(QSize source) {
  if (source.isEmpty()) return {};
  const double aspect = double(source.width()) / source.height();
  int width = 512;
  int height = 512;
  if (aspect > 1) {
    height = int(512 / aspect);
  } else {
    width = int(aspect * 512);
  }
  // A side truncated to nothing would make an empty picture.
  return {std::max(1, width), std::max(1, height)};
}

QImage resizeNearest(const QImage& source, QSize target) {
  const QImage input = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                       : QImage::Format_RGB32);
  QImage output(target, input.format());
  const qint64 sw = input.width(), sh = input.height();
  const qint64 tw = target.width(), th = target.height();
  std::vector<int> columns(static_cast<std::size_t>(tw));
  for (qint64 x = 0; x < tw; ++x) columns[std::size_t(x)] = int(x * sw / tw);
  for (qint64 y = 0; y < th; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(input.constScanLine(int(y * sh / th)));
    auto* out = reinterpret_cast<QRgb*>(output.scanLine(int(y)));
    for (qint64 x = 0; x < tw; ++x) out[x] = in[columns[std::size_t(x)]];
  }
  output.setDotsPerMeterX(input.dotsPerMeterX());
  output.setDotsPerMeterY(input.dotsPerMeterY());
  return output;
}

Picture resizePicture(const Picture& picture) {
  Picture result;
  result.loopCount = picture.loopCount;
  if (picture.frames.empty()) return result;
  const QSize target = targetPictureSize(picture.frames.front().image.size());
  for (const auto& frame : picture.frames) {
    result.frames.push_back({resizeNearest(frame.image, target), frame.delayMs});
  }
  return result;
}

QByteArray encodePicture(const Picture& picture, ImageEncoding encoding) {
  if (picture.frames.empty()) throw std::runtime_error("Nothing to encode");
  if (encoding == ImageEncoding::gif) return encodeGif(picture);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, imageEncodingName(encoding).c_str());
  const QImage& image = picture.frames.front().image;
  if (encoding == ImageEncoding::jpeg) {
    writer.setQuality(100);
  }
  if (!writer.write(image)) throw std::runtime_error(writer.errorString().toStdString());
  return bytes;
}

}  // namespace meridale
