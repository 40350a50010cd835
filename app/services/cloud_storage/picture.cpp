#include "app/services/cloud_storage/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <stdexcept>

#include "app/services/cloud_storage/picture_source.h"

namespace meridale {

namespace {

// Decodes frame by frame; with `resize`, each frame is resized as it comes, so that only one
// full-size frame is held at a time.
std::optional<Picture> decodeFrames(const QByteArray& bytes, bool resize) {
  if (hasTooManyScans(bytes)) return std::nullopt;
  PictureSource source(bytes, QDeadlineTimer(kPictureDecodeBudget));
  QImageReader reader(&source);
  reader.setAutoTransform(false);
  reader.setDecideFormatFromContent(true);
  // The header tells the canvas and the frame count, so a decompression bomb (one huge frame,
  // or many frames on a large canvas) is refused before anything is decoded.
  const QSize size = reader.size();
  const qint64 canvas = size.isValid() ? qint64(size.width()) * size.height() : 0;
  const int count = std::max(1, reader.imageCount());
  if (count > kMaxPictureFrames || canvas * count > kMaxDecodedPixels) return std::nullopt;
  Picture picture;
  QSize target;
  qint64 decoded = 0;
  for (int i = 0; i < count; ++i) {
    QImage image;
    // A damaged tail, or a frame that cannot be allocated, ends the animation there.
    if (!reader.read(&image) || image.isNull()) break;
    // Frames may be larger than the header said.
    decoded += qint64(image.width()) * image.height();
    if (decoded > kMaxDecodedPixels) return std::nullopt;
    if (resize) {
      if (target.isEmpty()) target = targetPictureSize(image.size());
      image = resizeNearest(image, target);
      if (image.isNull()) return std::nullopt;
    }
    picture.frames.push_back({std::move(image), std::max(0, reader.nextImageDelay())});
  }
  if (picture.frames.empty() || source.stopped()) return std::nullopt;
  picture.loopCount = reader.loopCount();
  return picture;
}

}  // namespace

std::optional<Picture> decodePicture(const QByteArray& bytes) { return decodeFrames(bytes, false); }

std::optional<Picture> decodeResizedPicture(const QByteArray& bytes) {
  return decodeFrames(bytes, true);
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
  if (source.isNull() || target.isEmpty()) return {};
  const QImage input = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                       : QImage::Format_RGB32);
  QImage output(target, input.format());
  // Either can fail to allocate; its scan lines are then null.
  if (input.isNull() || output.isNull()) return {};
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

std::optional<Picture> resizePicture(const Picture& picture) {
  Picture result;
  result.loopCount = picture.loopCount;
  if (picture.frames.empty()) return result;
  const QSize target = targetPictureSize(picture.frames.front().image.size());
  for (const auto& frame : picture.frames) {
    QImage resized = resizeNearest(frame.image, target);
    if (resized.isNull()) return std::nullopt;
    result.frames.push_back({std::move(resized), frame.delayMs});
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
