#pragma once

#include <QByteArray>
#include <QSize>

// A GIF that is tiny on disk and huge decoded: `frames` frames of one pixel each on a
// `canvas`-sized screen, which a decoder composes into full-canvas frames. The tests and the
// benchmark share it.
namespace meridale::test {

inline QByteArray manyFramesGif(QSize canvas, int frames) {
  QByteArray gif("GIF89a");
  const auto put16 = [&](int v) {
    gif.append(char(v & 0xff));
    gif.append(char((v >> 8) & 0xff));
  };
  put16(canvas.width());
  put16(canvas.height());
  // A global colour table of two entries: black and white.
  gif.append(char(0x80));
  gif.append('\0');
  gif.append('\0');
  gif.append(QByteArray("\x00\x00\x00\xff\xff\xff", 6));
  for (int i = 0; i < frames; ++i) {
    // Graphics control: 10 ms, no transparency.
    gif.append(QByteArray("\x21\xf9\x04\x00\x01\x00\x00\x00", 8));
    // One pixel at (0, 0); LZW of code size 2: clear, pixel 0, end.
    gif.append(QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10));
    gif.append(QByteArray("\x02\x02\x44\x01\x00", 5));
  }
  gif.append(';');
  return gif;
}

}  // namespace meridale::test
