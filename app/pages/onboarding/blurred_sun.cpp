#include "app/pages/onboarding/blurred_sun.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <array>
#include <vector>

namespace meridale {

namespace {

// Widths of three box blurs that together approximate a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4);
  const int smaller = int(std::lround(m));
  std::array<int, 3> widths{};
  for (int i = 0; i < 3; ++i) widths[i] = i < smaller ? lower : upper;
  return widths;
}

// One box blur of radius `r` along rows (or columns), from `in` to `out`.
void boxBlur(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r,
             bool rows) {
  const int lines = rows ? h : w;
  const int length = rows ? w : h;
  const float scale = 1.0f / float(2 * r + 1);
  for (int line = 0; line < lines; ++line) {
    const auto at = [&](int i) -> float {
      if (i < 0 || i >= length) return 0.0f;
      return rows ? in[line * w + i] : in[i * w + line];
    };
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < length; ++i) {
      (rows ? out[line * w + i] : out[i * w + line]) = sum * scale;
      sum += at(i + r + 1) - at(i - r);
    }
  }
}

}  // namespace

BlurredSun::BlurredSun(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

QImage BlurredSun::blurredDisc(int side) {
  // The glow is smooth, so it is blurred at half size and drawn scaled up: a quarter of the
  // pixels to blur when the sun comes to rest at a new size.
  constexpr double kScale = 0.5;
  const int extent = std::max(1, int(std::lround((side + 2 * kMargin) * kScale)));
  QImage disc(extent, extent, QImage::Format_Alpha8);
  disc.fill(0);
  {
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(kMargin * kScale, kMargin * kScale, side * kScale, side * kScale));
  }
  std::vector<float> a(size_t(extent) * extent), b(a.size());
  for (int y = 0; y < extent; ++y) {
    const uchar* line = disc.constScanLine(y);
    for (int x = 0; x < extent; ++x) a[size_t(y) * extent + x] = line[x];
  }
  for (const int width : boxWidths(kSigma * kScale)) {
    const int r = (width - 1) / 2;
    boxBlur(a, b, extent, extent, r, true);
    boxBlur(b, a, extent, extent, r, false);
  }
  // A solid blur keeps the disc itself opaque and only spreads the glow outwards.
  for (int y = 0; y < extent; ++y) {
    uchar* line = disc.scanLine(y);
    for (int x = 0; x < extent; ++x)
      line[x] = uchar(std::max<float>(line[x], std::min(255.0f, a[size_t(y) * extent + x])));
  }
  return disc;
}

void BlurredSun::setSunRect(const QRectF& box, bool moving) {
  m_box = box;
  const int side = std::max(1, int(std::lround(box.width())));
  if (m_maskSide < 0 || (!moving && side != m_maskSide)) {
    m_mask = blurredDisc(side);
    m_maskSide = side;
    m_tintValid = false;
  }
  setGeometry(box.adjusted(-kMargin, -kMargin, kMargin, kMargin).toAlignedRect());
  update();
}

void BlurredSun::setColor(const QColor& color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

const QImage& BlurredSun::tinted() {
  if (m_tintValid && m_tintedColor == m_color.rgba()) return m_tinted;
  m_tinted = QImage(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
  m_tinted.fill(m_color);
  {
    QPainter painter(&m_tinted);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, m_mask);
  }
  m_tintedColor = m_color.rgba();
  m_tintValid = true;
  return m_tinted;
}

void BlurredSun::paintEvent(QPaintEvent*) {
  if (m_mask.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF glow = m_box.adjusted(-kMargin, -kMargin, kMargin, kMargin).translated(-pos());
  painter.drawImage(glow, tinted());
  // The disc itself drawn crisp over its scaled-up glow.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_color);
  painter.drawEllipse(m_box.translated(-pos()));
}

}  // namespace meridale
