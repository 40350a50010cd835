/*
 * Tests picture decoding, resizing and encoding, together with the limits that keep hostile input
 * from using too much time or memory. Inputs are built in code: small images written by Qt's
 * encoders, GIFs with many frames and JPEGs with repeated scans. Limits are tried on both sides,
 * so a case that must still decode stands beside one that must be refused. The animation test
 * joins the parts, from encoding through decoding and resizing to encoding again.
 */
#include "app/services/cloud_storage/picture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "app/services/cloud_storage/picture_source.h"
#include "app/services/cloud_storage/tests/many_frames_gif.h"
#include "app/services/cloud_storage/tests/many_scans_jpeg.h"

namespace meridale {
namespace {

// Goes through QImageWriter directly, so the decoding tests do not depend on encodePicture.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return bytes;
}

TEST(ImageEncodingTest, ExtensionsAreMatchedExactly) {
  const std::pair<const char*, ImageEncoding> known[] = {{".jpg", ImageEncoding::jpeg},
                                                         {"jpeg", ImageEncoding::jpeg},
                                                         {".png", ImageEncoding::png},
                                                         {"gif", ImageEncoding::gif},
                                                         {".bmp", ImageEncoding::bmp}};
  for (const auto& [extension, encoding] : known) {
    EXPECT_EQ(imageEncodingFromExtension(extension), encoding) << extension;
  }
  // Near misses of the table: wrong case, an unknown format, nothing, a lone dot and a trailing
  // space.
  for (const char* refused : {".JPG", ".webp", "", ".", "jpg "}) {
    try {
      imageEncodingFromExtension(refused);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << refused;
    } catch (const UnsupportedImageExtension& error) {
      EXPECT_EQ(error.what(), std::string("Unsupported image extension/type: ") + refused);
    }
  }
}

TEST(PictureTest, TargetKeepsAspectWith512OnTheLongerSide) {
  // The thin cases test the truncation. For 1000 x 3 the short side is 512 * 3 / 1000 = 1.536, cut
  // to 1; for 1 x 1000 it is 0.512, cut to 0 and raised to 1. The 1 x 1 case shows that small
  // pictures are enlarged.
  const std::pair<QSize, QSize> cases[] = {{{1000, 500}, {512, 256}}, {{500, 1000}, {256, 512}},
                                           {{300, 300}, {512, 512}},  {{1000, 3}, {512, 1}},
                                           {{1, 1000}, {1, 512}},     {{3, 1000}, {1, 512}},
                                           {{1, 1}, {512, 512}}};
  for (const auto& [source, target] : cases) {
    EXPECT_EQ(targetPictureSize(source), target) << source.width() << "x" << source.height();
  }
}

TEST(PictureTest, NearestNeighbourMakesSharpBlocks) {
  QImage checker(2, 2, QImage::Format_RGB32);
  checker.setPixel(0, 0, qRgb(255, 0, 0));
  checker.setPixel(1, 0, qRgb(0, 255, 0));
  checker.setPixel(0, 1, qRgb(0, 0, 255));
  checker.setPixel(1, 1, qRgb(255, 255, 255));
  // From 2 to 512 each source pixel becomes a 256 x 256 block. The points below sit at block
  // corners, where blending or an index off by one would show: 255 * 2 / 512 is 0 and 256 * 2 /
  // 512 is 1.
  const QImage big = resizeNearest(checker, {512, 512});
  for (const auto& [x, y] : {std::pair{0, 0},
                             {255, 255},
                             {256, 0},
                             {511, 255},
                             {0, 256},
                             {255, 511},
                             {256, 256},
                             {511, 511}}) {
    EXPECT_EQ(big.pixel(x, y), checker.pixel(x / 256, y / 256)) << x << "," << y;
  }
  // Shrinking takes source pixel x * sw / tw, with no blending.
  QImage row(5, 1, QImage::Format_RGB32);
  // Reds of 0, 50, 100, 150 and 200 tell which column was taken.
  for (int x = 0; x < 5; ++x) row.setPixel(x, 0, qRgb(x * 50, 0, 0));
  const QImage small = resizeNearest(row, {2, 1});
  EXPECT_EQ(qRed(small.pixel(0, 0)), 0);
  EXPECT_EQ(qRed(small.pixel(1, 0)), 100);  // 1 * 5 / 2 = 2
}

TEST(PictureTest, DecodesByContentAndRefusesGarbageAndHugeHeaders) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  const auto picture = decodePicture(encoded(image, "png"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->frames.front().image.size(), QSize(40, 20));
  EXPECT_FALSE(decodePicture("not a picture at all"));
  EXPECT_FALSE(decodePicture({}));

  // A PNG header claiming 10000 x 10000 with no pixel data behind it.
  QByteArray header = encoded(QImage(1, 1, QImage::Format_RGB32), "png").left(33);
  // Writes a number with its highest byte first, as PNG stores it.
  const auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) header[at + i] = char((v >> (24 - 8 * i)) & 0xff);
  };
  // The width starts at byte 16, after the 8-byte signature and the chunk's 4-byte length and
  // 4-byte type; the height follows at 20.
  put32(16, 10000);
  put32(20, 10000);
  EXPECT_FALSE(decodePicture(header));
}

TEST(PictureTest, AnimationsAreBoundedByFramesTimesPixelsAndByFrameCount) {
  // Each limit is met on its own. 400 x 400 x 64 is about 10 million pixels and passes, while 1000
  // x 1000 x 200 exceeds kMaxDecodedPixels. 10 x 10 x 10,000 is only a million pixels, so there
  // the frame count alone refuses it; kMaxPictureFrames itself is still allowed.
  const struct {
    QSize canvas;
    int frames;
    bool decodes;
  } cases[] = {
      {{100, 100}, 3, true},
      {{400, 400}, 64, true},
      // 200 Mpx decoded from 4.6 kB.
      {{1000, 1000}, 200, false},
      {{10, 10}, kMaxPictureFrames, true},
      // Each frame would become a 512-pixel one.
      {{10, 10}, 10'000, false},
  };
  for (const auto& c : cases) {
    const auto picture = decodePicture(test::manyFramesGif(c.canvas, c.frames));
    // An assertion, so that a failed decode ends the test before the empty optional is read below.
    ASSERT_EQ(picture.has_value(), c.decodes) << c.canvas.width() << " x " << c.frames;
    if (c.decodes) EXPECT_EQ(picture->frames.size(), std::size_t(c.frames));
  }
}

// Each scan of a progressive JPEG is one more pass over every pixel, so the work is bounded by
// the scan count before anything is decoded.
TEST(PictureTest, JpegsWithManyScansAreRefusedBeforeDecoding) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The unmodified file, to show that ordinary progressive pictures stay under the scan limit.
  const QByteArray progressive = test::progressiveJpeg({64, 48});
  const struct {
    const char* name;
    QByteArray bytes;
    bool decodes;
  } cases[] = {
      {"baseline", encoded(image, "jpeg"), true},
      {"progressive", progressive, true},
      {"at the bound", test::manyScansJpeg({64, 48}, kMaxJpegScans), true},
      {"past the bound", test::manyScansJpeg({64, 48}, kMaxJpegScans + 1), false},
      {"one scan repeated 2000 times", test::manyScansJpeg({64, 48}, 2000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodePicture(c.bytes).has_value(), c.decodes);
    // Both entry points must refuse alike, whether or not frames are resized as they are read.
    EXPECT_EQ(decodeResizedPicture(c.bytes).has_value(), c.decodes);
  }
  EXPECT_EQ(jpegScanCount(encoded(image, "jpeg")), 1);
  // Only "more than one" is required, because the exact number of scans is the encoder's choice.
  EXPECT_GT(jpegScanCount(progressive), 1);
  // PNG data does not begin with the JPEG start marker, so nothing is counted.
  EXPECT_EQ(jpegScanCount(encoded(image, "png")), 0);
  // Cut anywhere, the file is still counted within its bytes.
  for (qsizetype length = 0; length < progressive.size(); ++length)
    EXPECT_LE(jpegScanCount(progressive.left(length)), jpegScanCount(progressive));
}

TEST(PictureTest, ADecodeStopsWhenItsBudgetEndsOrItIsCancelled) {
  const QByteArray progressive = test::progressiveJpeg({64, 48});
  {
    // A deadline of 0 ms has expired before the first read, so the reader gets no bytes at all.
    PictureSource source(progressive, QDeadlineTimer(0));
    QImageReader reader(&source);
    // The image is ignored: what matters is that the source recorded the refusal.
    reader.read();
    EXPECT_TRUE(source.stopped());
  }
  // The flag is set beforehand and the deadline never ends, so only the flag can stop this source.
  auto cancel = std::make_shared<std::atomic_bool>(true);
  PictureSource source(progressive, QDeadlineTimer(QDeadlineTimer::Forever), cancel);
  EXPECT_EQ(source.read(16).size(), 0);
  EXPECT_TRUE(source.stopped());
  *cancel = false;
  // A new source, since `stopped` is never reset on the old one. It shares the same flag, now
  // cleared.
  PictureSource open(progressive, QDeadlineTimer(QDeadlineTimer::Forever), cancel);
  QImageReader reader(&open);
  EXPECT_EQ(reader.read().size(), QSize(64, 48));
  // Reading a picture through to its end does not count as being stopped.
  EXPECT_FALSE(open.stopped());
}

TEST(PictureTest, ResizingWhatCannotBeAllocatedGivesNothing) {
  QImage pixel(1, 1, QImage::Format_RGB32);
  pixel.fill(Qt::red);
  // At 4 bytes a pixel this asks for 40 GB.
  EXPECT_TRUE(resizeNearest(pixel, {100'000, 100'000}).isNull());
  EXPECT_TRUE(resizeNearest(QImage(), {10, 10}).isNull());
  Picture broken;
  // The first frame is good and sets a 512 x 512 target; the null second one must make the whole
  // result empty instead of leaving a shortened animation.
  broken.frames.push_back({pixel, 0});
  broken.frames.push_back({QImage(), 0});
  EXPECT_FALSE(resizePicture(broken));
}

TEST(PictureTest, EncodersWriteTheirFormats) {
  Picture picture;
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(qRgb(10, 120, 200));
  picture.frames.push_back({image, 0});
  const std::pair<ImageEncoding, const char*> formats[] = {{ImageEncoding::jpeg, "jpeg"},
                                                           {ImageEncoding::png, "png"},
                                                           {ImageEncoding::bmp, "bmp"},
                                                           {ImageEncoding::gif, "gif"}};
  for (const auto& [encoding, format] : formats) {
    QByteArray bytes = encodePicture(picture, encoding);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // A buffer has no file name, so the format can only come from the bytes.
    EXPECT_EQ(reader.format(), format);
    const QImage back = reader.read();
    // Checked before the pixel below is read, because a failed read gives a null image.
    ASSERT_EQ(back.size(), QSize(8, 8)) << format;
    // Quality 100 keeps a flat colour within a step or two.
    EXPECT_NEAR(qBlue(back.pixel(4, 4)), 200, 3) << format;
  }
}

TEST(PictureTest, AnimatedGifKeepsEveryFrameAndDelayThroughResize) {
  Picture animation;
  // A different colour and delay for each frame, so that a swapped, lost or repeated frame shows
  // up.
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  // GIF counts delays in hundredths of a second, so multiples of 10 ms come back exactly.
  const int delays[] = {100, 250, 40};
  for (int i = 0; i < 3; ++i) {
    QImage frame(20, 10, QImage::Format_ARGB32);
    frame.fill(colours[i]);
    // One transparent pixel in the corner. After resizing, target pixel (0, 0) still takes source
    // pixel (0, 0), which is where transparency is checked at the end.
    frame.setPixel(0, 0, qRgba(0, 0, 0, 0));
    animation.frames.push_back({frame, delays[i]});
  }
  const auto decoded = decodePicture(encodeGif(animation));
  ASSERT_TRUE(decoded);
  // Decodes everything first and resizes afterwards; the streamed variant below must give the same
  // pixels and delays.
  const auto resizedFrames = resizePicture(*decoded);
  ASSERT_TRUE(resizedFrames);
  // Resized while decoding, the same frames.
  const auto streamed = decodeResizedPicture(encodeGif(animation));
  ASSERT_TRUE(streamed);
  // Asserted first, because the loop indexes both lists with one counter.
  ASSERT_EQ(streamed->frames.size(), resizedFrames->frames.size());
  for (size_t i = 0; i < streamed->frames.size(); ++i) {
    EXPECT_EQ(streamed->frames[i].image, resizedFrames->frames[i].image) << i;
    EXPECT_EQ(streamed->frames[i].delayMs, resizedFrames->frames[i].delayMs) << i;
  }
  QByteArray resized = encodePicture(*resizedFrames, ImageEncoding::gif);

  QBuffer buffer(&resized);
  QImageReader reader(&buffer);
  EXPECT_EQ(reader.loopCount(), -1) << "loops forever, as the source did";
  for (int i = 0; i < 3; ++i) {
    QImage frame;
    ASSERT_TRUE(reader.read(&frame)) << i;
    EXPECT_EQ(frame.size(), QSize(512, 256));
    // Asked after the frame is read, in the same order as decodeFrames, to get the delay that
    // belongs to this frame.
    EXPECT_EQ(reader.nextImageDelay(), delays[i]) << i;
    // The palette keeps 5 bits per channel.
    const QRgb got = frame.pixel(300, 100);
    // Pixel (300, 100) comes from source pixel (300 * 20 / 512, 100 * 10 / 256) = (11, 3), well
    // away from the transparent corner.
    EXPECT_NEAR(qRed(got), qRed(colours[i]), 8) << i;
    EXPECT_NEAR(qGreen(got), qGreen(colours[i]), 8) << i;
    EXPECT_NEAR(qBlue(got), qBlue(colours[i]), 8) << i;
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0) << "transparency kept in frame " << i;
  }
  // After three frames nothing is left to read, so the encoder added none.
  EXPECT_FALSE(reader.canRead());
}

}  // namespace
}  // namespace meridale
