/*
 * Judges screenshots by their pixels alone, with no knowledge of the widgets. Text contrast and
 * arrow direction both take the commonest colour in the box as background and treat what lies far
 * enough from it as ink. Boxes are clipped to the image first, so one that reaches past the edge
 * is read only where there are pixels. The distance limits differ by purpose: low for faint text
 * and small changes, high for the solid strokes of an arrow.
 */
#include "tests/e2e/crawl_pixels.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <vector>

namespace meridale::e2e {
namespace {

double channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb c) {
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The sum over three channels, from 0 to 765; alpha is left out.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

QRgb commonest(const QImage& image, QRect box) {
  QHash<QRgb, int> counts;
  QRgb best = 0;
  int bestCount = -1;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      // Alpha is forced to opaque so that equal colours share one count. On a tie the colour that
      // reached the count first wins.
      const QRgb c = image.pixel(x, y) | 0xff000000;
      if (const int n = ++counts[c]; n > bestCount) bestCount = n, best = c;
    }
  return best;
}

}  // namespace

double contrastRatio(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  // The 0.05 keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<double> textContrast(const QImage& shot, QRect box) {
  box &= shot.rect();
  if (box.width() < 2 || box.height() < 2) return std::nullopt;
  const QRgb background = commonest(shot, box);
  std::vector<double> ratios;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb c = shot.pixel(x, y) | 0xff000000;
      if (distance(c, background) > 24) ratios.push_back(contrastRatio(c, background));
    }
  if (ratios.size() < 6) return std::nullopt;
  std::sort(ratios.begin(), ratios.end(), std::greater<>());
  // The core of the strokes: a few pixels at the top, never a lone one.
  return ratios[std::min<std::size_t>(ratios.size() - 1, std::max<std::size_t>(4, ratios.size() / 20))];
}

double changedShare(const QImage& a, const QImage& b, QRect area) {
  if (a.size() != b.size() || a.isNull()) return 1.0;
  // An empty `area` means the whole image, but one that becomes empty by clipping lies outside it
  // and counts as unchanged.
  area = area.isEmpty() ? a.rect() : (area & a.rect());
  if (area.isEmpty()) return 0.0;
  long changed = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (distance(a.pixel(x, y), b.pixel(x, y)) > 12) ++changed;
  return double(changed) / (double(area.width()) * area.height());
}

int arrowDirection(const QImage& shot, QRect box) {
  box &= shot.rect();
  if (box.width() < 8 || box.height() < 8) return 0;
  const QRgb background = commonest(shot, box);
  std::vector<int> spread(std::size_t(box.width()), 0);
  int first = -1, last = -1;
  for (int x = box.left(); x <= box.right(); ++x) {
    int top = -1, bottom = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
      if (distance(shot.pixel(x, y) | 0xff000000, background) > 120) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top < 0) continue;
    // The height from the topmost to the lowest ink, gaps included, so a column that cuts both
    // strokes of the head counts the space between them.
    spread[std::size_t(x - box.left())] = bottom - top + 1;
    if (first < 0) first = x - box.left();
    last = x - box.left();
  }
  if (first < 0 || last - first < 6) return 0;
  // The head's strokes spread far up and down on its side; the shaft is a thin line.
  const int middle = (first + last) / 2;
  long before = 0, after = 0;
  for (int x = first; x <= last; ++x) (x < middle ? before : after) += spread[std::size_t(x)];
  // One side must outweigh the other by about 30 %: 200 against 150 passes (150 * 13 / 10 = 195),
  // 200 against 160 does not (208) and gives 0.
  if (before > after * 13 / 10) return -1;
  if (after > before * 13 / 10) return +1;
  return 0;
}

}  // namespace meridale::e2e
