#pragma once

#include <QColor>

namespace meridale {

// Channel helpers for colours.
namespace ColorTamsel {

// The 8-bit channels of the colour's 32-bit ARGB form.
inline int redValue(const QColor& c) { return (c.rgba() >> 16) & 0xff; }
inline int greenValue(const QColor& c) { return (c.rgba() >> 8) & 0xff; }
inline int blueValue(const QColor& c) { return c.rgba() & 0xff; }

// An opaque lighter (level below 500) or darker (above 500) version of `color`;
// 500 keeps the channels, 0 moves them halfway to white, 1000 halves them.
QColor shade(const QColor& color, int level);

}  // namespace ColorTamsel
}  // namespace meridale
