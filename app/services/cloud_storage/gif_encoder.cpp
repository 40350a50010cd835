/*
 * Encodes a picture as a GIF in memory through giflib. The screen descriptor comes first, then a
 * loop block if the animation repeats, then for each frame its control extension, its own palette
 * and its pixel rows; the format fixes this order. Each frame is reduced to palette indexes before
 * it is written. giflib hands its output to appendToBuffer piece by piece, and the result is
 * complete only after the file is closed, which writes the trailer.
 */
#include <gif_lib.h>

#include <stdexcept>
#include <string>

#include "app/services/cloud_storage/picture.h"

namespace meridale {

namespace {

// UserData is the byte array given to EGifOpen. giflib takes a return value other than the
// requested length as a write error.
int appendToBuffer(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

void check(int result, int error, const char* step) {
  if (result == GIF_ERROR) {
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string("GIF encoding failed at ") + step + ": " +
                             (text ? text : "unknown error"));
  }
}

// Closes the file when an exception leaves encodeGif. The error is dropped because another one is
// already on its way.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

// Quantises one frame; a transparent pixel (alpha below half) takes the last palette entry.
struct IndexedFrame {
  std::vector<GifByteType> pixels;
  std::vector<GifColorType> palette;
  int transparentIndex = NO_TRANSPARENT_COLOR;
};

IndexedFrame quantise(const QImage& frame) {
  // This format makes a scan line an array of QRgb with colours not multiplied by alpha, which the
  // cast below relies on.
  const QImage image = frame.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) throw std::runtime_error("GIF encoding failed at converting a frame");
  const int w = image.width(), h = image.height();
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::vector<GifByteType> r(n), g(n), b(n);
  std::vector<bool> clear(n);
  bool anyClear = false;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      r[i] = GifByteType(qRed(line[x]));
      g[i] = GifByteType(qGreen(line[x]));
      b[i] = GifByteType(qBlue(line[x]));
      clear[i] = qAlpha(line[x]) < 128;
      anyClear = anyClear || clear[i];
    }
  }
  IndexedFrame result;
  result.pixels.resize(n);
  // The quantiser may use 128 colours when something is transparent, so its indexes end at 127 and
  // entry 255 stays free. The palette still has 256 entries, the number encodeGif later reads.
  int colours = anyClear ? 128 : 256;
  result.palette.resize(256);
  if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(),
                        result.pixels.data(), result.palette.data()) == GIF_ERROR) {
    throw std::runtime_error("GIF encoding failed at quantising");
  }
  if (anyClear) {
    result.transparentIndex = 255;
    result.palette[255] = {0, 0, 0};
    // Transparent pixels went through the quantiser as well and hold the index of some visible
    // colour, so they are overwritten afterwards.
    for (std::size_t i = 0; i < n; ++i) {
      if (clear[i]) result.pixels[i] = 255;
    }
  }
  return result;
}

}  // namespace

QByteArray encodeGif(const Picture& picture) {
  if (picture.frames.empty()) throw std::runtime_error("Nothing to encode");
  // Declared before the GIF handle so that it is destroyed after it: closing still appends to this
  // buffer, even while an exception unwinds.
  QByteArray bytes;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, appendToBuffer, &error));
  if (!gif) check(GIF_ERROR, error, "open");
  const QSize size = picture.frames.front().image.size();
  // Selects GIF89a, which the extension blocks need. It has to precede the screen descriptor,
  // since that call writes the version.
  EGifSetGifVersion(gif.get(), true);
  // No global palette is given, so each frame must bring its own.
  check(EGifPutScreenDesc(gif.get(), size.width(), size.height(), 8, 0, nullptr), gif->Error,
        "screen");
  if (picture.frames.size() > 1 && picture.loopCount != 0) {
    // NETSCAPE2.0 loop block, 0 meaning forever; without one the animation plays once.
    const int loops = std::max(0, picture.loopCount);
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The count is stored low byte first: 300 loops give 1, 44, 1. A negative loopCount has become
    // 0 above and repeats forever.
    const GifByteType sub[] = {1, GifByteType(loops & 0xff), GifByteType((loops >> 8) & 0xff)};
    check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), gif->Error, "loop");
    check(EGifPutExtensionBlock(gif.get(), sizeof app, app), gif->Error, "loop");
    check(EGifPutExtensionBlock(gif.get(), sizeof sub, sub), gif->Error, "loop");
    check(EGifPutExtensionTrailer(gif.get()), gif->Error, "loop");
  }
  for (const auto& frame : picture.frames) {
    IndexedFrame indexed = quantise(frame.image);
    GraphicsControlBlock control{};
    // Clears the frame's area before the next one is drawn, so transparent pixels do not show the
    // previous frame and each image must be whole.
    control.DisposalMode = DISPOSE_BACKGROUND;
    // The division rounds down: 45 ms becomes 4, and anything under 10 ms becomes 0.
    control.DelayTime = frame.delayMs / 10;  // hundredths of a second
    control.TransparentColor = indexed.transparentIndex;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension), gif->Error,
          "frame control");
    // giflib copies the palette for the image descriptor, so this one can be freed at the end of
    // each pass.
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(256, indexed.palette.data()), GifFreeMapObject);
    if (!map) throw std::runtime_error("GIF encoding failed at palette");
    const int w = frame.image.width(), h = frame.image.height();
    check(EGifPutImageDesc(gif.get(), 0, 0, w, h, false, map.get()), gif->Error, "frame");
    for (int y = 0; y < h; ++y) {
      check(EGifPutLine(gif.get(), indexed.pixels.data() + std::size_t(y) * std::size_t(w), w),
            gif->Error, "pixels");
    }
  }
  // Ownership is released first because EGifCloseFile frees the handle, and the deleter would
  // close it again. Closing by hand also lets a failure here be reported.
  GifFileType* raw = gif.release();
  if (EGifCloseFile(raw, &error) == GIF_ERROR) check(GIF_ERROR, error, "close");
  return bytes;
}

}  // namespace meridale
