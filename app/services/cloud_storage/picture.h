#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>
#include <vector>

#include "app/services/cloud_storage/image_encoding.h"

namespace meridale {

/// A decoded picture: one frame, or the frames of an animation with their delays.
struct Picture {
  struct Frame {
    QImage image;
    int delayMs = 0;
  };
  std::vector<Frame> frames;
  /// Repeats of an animation as QImageReader reports them: -1 forever, 0 once.
  int loopCount = -1;
};

/// Pictures whose frames hold more pixels than this in all are refused before they are decoded.
inline constexpr qint64 kMaxDecodedPixels = 64LL * 1000 * 1000;
/// Animations of more frames than this are refused: each frame becomes a 512-pixel one.
inline constexpr int kMaxPictureFrames = 256;

/// Decodes `bytes`, detecting the format from the content. Orientation tags are not applied, so
/// the frames keep the stored (unturned) size. None when the bytes hold no picture, more than
/// kMaxDecodedPixels in all its frames, more than kMaxPictureFrames frames or more than
/// kMaxJpegScans scans, when decoding overruns kPictureDecodeBudget, or when a frame cannot be
/// allocated.
std::optional<Picture> decodePicture(const QByteArray& bytes);

/// The size with 512 pixels on the longer side and the same aspect; each side at least 1.
QSize targetPictureSize(QSize source);

/// Nearest-neighbour resampling: target pixel (x, y) takes source pixel
/// (x * sw / tw, y * sh / th) in integer arithmetic. A null image when the source is null or an
/// image cannot be allocated.
QImage resizeNearest(const QImage& source, QSize target);

/// decodePicture with every frame resized to targetPictureSize of the first as it is read, so
/// that one full-size frame is held at a time; none also when a frame cannot be allocated.
std::optional<Picture> decodeResizedPicture(const QByteArray& bytes);

/// Resizes every frame to targetPictureSize of the first; none when a frame cannot be allocated.
std::optional<Picture> resizePicture(const Picture& picture);

/// Encodes the picture; only GIF keeps more than the first frame. Throws std::runtime_error when
/// the encoder fails.
QByteArray encodePicture(const Picture& picture, ImageEncoding encoding);

/// Writes every frame with its delay as a GIF (256 colours per frame, transparency kept).
QByteArray encodeGif(const Picture& picture);

}  // namespace meridale
