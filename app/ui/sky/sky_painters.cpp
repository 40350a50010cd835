/*
 * Draws a frame in two parts: its gradient as a vertical fill, and a field of white stars. The
 * stars come from a fixed seed, so the field is rebuilt on each paint and still looks the same,
 * with no stored state. Each painter reads just its own half of the frame, and its repaint test
 * leaves the other half out. The view's size is not compared either, so a caller has to repaint on
 * resize itself.
 */
#include "app/ui/sky/sky_painters.h"

#include <algorithm>
#include <cstdint>

#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {

constexpr std::uint64_t kStarSeed = 74323044;

// splitmix64: small, fast and fixed, so the field never changes between builds or platforms.
class StarRandom {
 public:
  explicit StarRandom(std::uint64_t seed) : m_state(seed) {}
  // Uniform in [0, 1) from the top 53 bits.
  double next() {
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // The shift keeps 53 bits, as many as a double holds exactly, so the result stays below 1.
    return double(z >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t m_state;
};

double easeInOutQuart(double t) {
  static const QEasingCurve curve = Curves::easeInOutQuart();
  return curve.valueForProgress(t);
}

// A star's alpha from its fourth draw `u`.
double starAlpha(double u, double starOpacity) {
  // With u below 1 and a star opacity of 0.6, a runs from 0.1 to just under 0.52 before easing.
  const double a = u * starOpacity * 0.7 + 0.1;
  return (a == 0.0 || a == 1.0) ? a : easeInOutQuart(a);
}

QColor filtered(const QColor& color, const ColorMatrix* filter) {
  return filter ? applyColorMatrix(*filter, color) : color;
}

}  // namespace

QLinearGradient toLinearGradient(const SkyGradient& gradient, const QRectF& rect,
                                 const ColorMatrix* filter) {
  QLinearGradient linear(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
  const auto& colors = gradient.colors();
  for (std::size_t k = 0; k < colors.size(); ++k)
    linear.setColorAt(kSkyGradientStops[k], filtered(colors[k].toQColor(), filter));
  return linear;
}

QRectF SkyPainter::gradientRect(const QSizeF& size) const {
  const double h = size.height();
  // A view 100 high with a minimum of 200 gets a band from −50 to 150, so it shows the middle half
  // of the gradient.
  const double g = m_useMinGradientHeight ? std::max(h, m_minGradientHeight) : h;
  return QRectF(0, (h - g) / 2, size.width(), g);
}

void SkyPainter::paint(QPainter& painter, const QSizeF& size, const ColorMatrix* filter) const {
  const QRectF rect = gradientRect(size);
  painter.fillRect(rect, toLinearGradient(m_frame.gradient, rect, filter));
}

bool SkyPainter::shouldRepaint(const SkyPainter& old) const {
  return m_frame.gradient != old.m_frame.gradient ||
         m_useMinGradientHeight != old.m_useMinGradientHeight ||
         m_minGradientHeight != old.m_minGradientHeight;
}

StarPainter::Field StarPainter::stars(const QSizeF& size, double starOpacity) {
  StarRandom random(kStarSeed);
  Field field;
  for (Star& star : field) {
    // Four draws per star, in this order; brightestAlpha walks the same sequence, so a change here
    // must be made there too.
    const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
    star.centre = QPointF(u1 * size.width(), u2 * size.height() / 2);
    star.radius = std::min(u3, 0.9) + 0.1;
    star.alpha = starAlpha(u4, starOpacity);
  }
  return field;
}

double StarPainter::brightestAlpha(double starOpacity) {
  // A star's alpha grows with its fourth draw, whatever the opacity.
  static const double brightest = [] {
    StarRandom random(kStarSeed);
    double top = 0;
    for (int i = 0; i < kStarCount; ++i) {
      // Skips the draws for position and radius to reach the star's fourth.
      for (int k = 0; k < 3; ++k) random.next();
      top = std::max(top, random.next());
    }
    return top;
  }();
  return starAlpha(brightest, starOpacity);
}

void StarPainter::paint(QPainter& painter, const QSizeF& size, const ColorMatrix* filter) const {
  // White is filtered once for the whole field; each star's alpha then replaces the one the filter
  // left.
  const QColor white = filtered(QColor(Qt::white), filter);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const Star& star : stars(size, m_frame.starOpacity)) {
    QColor color = white;
    color.setAlphaF(float(star.alpha));
    painter.setBrush(color);
    painter.drawEllipse(star.centre, star.radius, star.radius);
  }
  painter.restore();
}

bool StarPainter::shouldRepaint(const StarPainter& old) const {
  return m_frame.starOpacity != old.m_frame.starOpacity;
}

}  // namespace meridale
