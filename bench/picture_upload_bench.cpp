#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include "app/services/cloud_storage/picture.h"
#include "app/services/cloud_storage/tests/many_frames_gif.h"

namespace meridale {
namespace {

QByteArray photoLikeJpeg() {
  QImage image(4000, 3000, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 4000, 3000);
  gradient.setColorAt(0, QColor(30, 90, 160));
  gradient.setColorAt(1, QColor(230, 180, 60));
  painter.fillRect(image.rect(), gradient);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(image);
  return bytes;
}

// Decode, resize to 512 px and re-encode: what one picked photo costs before it uploads.
void BM_ResizeAndReencodeJpeg(benchmark::State& state) {
  const QByteArray input = photoLikeJpeg();
  for (auto _ : state) {
    const auto picture = decodePicture(input);
    benchmark::DoNotOptimize(encodePicture(*resizePicture(*picture), ImageEncoding::jpeg));
  }
}
BENCHMARK(BM_ResizeAndReencodeJpeg)->Unit(benchmark::kMillisecond);

// A 4.6 kB GIF of 200 one-pixel frames on a 1000 x 1000 canvas: refused from its header
// (before the bound, decoding it took 11 s and 981 MB).
void BM_RefuseManyFramesGif(benchmark::State& state) {
  const QByteArray input = test::manyFramesGif({1000, 1000}, 200);
  for (auto _ : state) benchmark::DoNotOptimize(decodeResizedPicture(input));
}
BENCHMARK(BM_RefuseManyFramesGif)->Unit(benchmark::kMillisecond);

// The largest animation taken: 64 frames on a 1000 x 1000 canvas, each resized as it is
// decoded.
void BM_DecodeResizedLongAnimation(benchmark::State& state) {
  const QByteArray input = test::manyFramesGif({1000, 1000}, 64);
  for (auto _ : state) benchmark::DoNotOptimize(decodeResizedPicture(input));
}
BENCHMARK(BM_DecodeResizedLongAnimation)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridale
