/*
 * Lays out short texts side by side on one baseline and paints them over blurred shadows. The
 * constructor shapes each non-empty span once and records its place; shows() lets an owner find
 * out whether that work can be kept. paint() draws the shadow images first and the glyphs over
 * them. shadowOf() looks for an image in the span itself, then in a cache shared by all lines, and
 * renders one only when both fail.
 */
#include "app/ui/clock/shadowed_line.h"

#include <QCache>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "app/ui/kit/shadow_cache.h"

namespace meridale {

struct ShadowedLine::LaidSpan {
  QString text;
  QFont font;
  QTextLayout layout;
  double left = 0, width = 0, ascent = 0, descent = 0;
  // The last shadow painted, so a repaint at the same pixel ratio skips even the cache lookup.
  mutable QPixmap shadow;
  mutable qreal shadowRatio = 0;

  LaidSpan() = default;
  LaidSpan(const LaidSpan&) = delete;
  LaidSpan& operator=(const LaidSpan&) = delete;
};

namespace {

// The shadows of the texts painted last, shared by every line. A scrub shows the same times on
// many cards and passes them again on the way back, and a clock rebuilt with its text unchanged
// finds its shadow here. Kept apart from Qt's pixmap cache and bounded by size: a clock makes a
// new text at every minute, and the oldest shadows go first.
class RecentShadows {
 public:
  static constexpr qsizetype kLimitKiB = 2048;

  static RecentShadows& instance() {
    static RecentShadows shadows;
    return shadows;
  }

  std::optional<QPixmap> find(const QString& key) const {
    // Returns a copy, since a later insert may evict and delete the cached object; QPixmap shares
    // its data, so the copy is cheap.
    if (const QPixmap* shadow = m_shadows.object(key)) return *shadow;
    return std::nullopt;
  }
  void insert(const QString& key, const QPixmap& shadow) {
    // The cost is counted in KiB at 4 bytes a pixel: 100 by 40 pixels are 16000 bytes, so 15. The
    // minimum of 1 keeps tiny images from being free and escaping the limit.
    const qsizetype bytes = qsizetype(shadow.width()) * shadow.height() * 4;
    m_shadows.insert(key, new QPixmap(shadow), std::max<qsizetype>(1, bytes / 1024));
  }

 private:
  RecentShadows() : m_shadows(kLimitKiB) {}
  QCache<QString, QPixmap> m_shadows;
};

// How far the shadows reach past the glyphs, in logical pixels.
double reachOf(const std::vector<TextShadowLayer>& layers) {
  // A blur is taken to fade out within three sigmas, and the offset adds to that. A radius of 4.33
  // moved down by 2 has a sigma of about 3, so 9 + 2 = 11, and the extra pixel makes the margin
  // 12.
  double reach = 0;
  for (const auto& layer : layers)
    reach = std::max(reach, 3 * ShadowedLine::sigmaOf(layer.blurRadius) +
                                std::max(std::abs(layer.offset.x()), std::abs(layer.offset.y())));
  return std::ceil(reach) + 1;
}

QString layersKey(const std::vector<TextShadowLayer>& layers) {
  QString key;
  for (const auto& l : layers)
    key += QStringLiteral("%1,%2,%3,%4;")
               .arg(l.alpha)
               .arg(l.offset.x())
               .arg(l.offset.y())
               .arg(l.blurRadius);
  return key;
}

}  // namespace

// These members are defined here, not in the header, because destroying the spans needs the
// complete LaidSpan.
ShadowedLine::ShadowedLine() = default;
ShadowedLine::~ShadowedLine() = default;
ShadowedLine::ShadowedLine(ShadowedLine&&) noexcept = default;
ShadowedLine& ShadowedLine::operator=(ShadowedLine&&) noexcept = default;

ShadowedLine::ShadowedLine(std::vector<Span> spans, std::vector<TextShadowLayer> layers)
    : m_layers(std::move(layers)) {
  // One layout per span, each left to right: spans keep their order even when a span holds
  // right-to-left text, such as an Arabic day period.
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  double left = 0, ascent = 0, descent = 0;
  for (auto& span : spans) {
    if (span.text.isEmpty()) continue;
    auto laid = std::make_unique<LaidSpan>();
    laid->text = span.text;
    laid->font = span.font;
    laid->layout.setText(span.text);
    laid->layout.setFont(span.font);
    laid->layout.setTextOption(option);
    // Keeps the shaped glyphs after endLayout(), so repaints need not shape the text again.
    laid->layout.setCacheEnabled(true);
    laid->layout.beginLayout();
    QTextLine line = laid->layout.createLine();
    line.setPosition(QPointF(0, 0));
    laid->layout.endLayout();
    laid->left = left;
    laid->width = line.horizontalAdvance();
    laid->ascent = line.ascent();
    laid->descent = line.descent();
    left += laid->width;
    ascent = std::max(ascent, laid->ascent);
    descent = std::max(descent, laid->descent);
    m_spans.push_back(std::move(laid));
  }
  // The largest ascent and descent may come from different spans. With ascents of 40 and 9 and
  // descents of 10 and 3 the line is 50 tall, its baseline lies at 40, and the smaller span starts
  // 31 below the top.
  m_size = QSizeF(left, ascent + descent);
  m_baseline = ascent;
}

bool ShadowedLine::shows(const std::vector<Span>& spans,
                         const std::vector<TextShadowLayer>& layers) const {
  if (layers != m_layers) return false;
  auto laid = m_spans.begin();
  for (const Span& span : spans) {
    // Empty spans are skipped as in the constructor, so "14:05" followed by two empty texts
    // matches a line holding one span.
    if (span.text.isEmpty()) continue;
    if (laid == m_spans.end() || (*laid)->text != span.text || (*laid)->font != span.font)
      return false;
    ++laid;
  }
  return laid == m_spans.end();
}

const QString& ShadowedLine::spanText(int index) const { return m_spans.at(index)->text; }

const QFont& ShadowedLine::spanFont(int index) const { return m_spans.at(index)->font; }

double ShadowedLine::spanLeft(int index) const { return m_spans.at(index)->left; }

double ShadowedLine::spanWidth(int index) const { return m_spans.at(index)->width; }

double ShadowedLine::sigmaOf(double blurRadius) {
  return blurRadius > 0 ? 0.57735 * blurRadius + 0.5 : 0.0;
}

void ShadowedLine::paint(QPainter& painter, QPointF topLeft, const QColor& color) const {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double reach = reachOf(m_layers);
  // The shadows of the whole line come before any glyphs; drawn span by span, the shadow of one
  // would darken the end of the text before it.
  for (const auto& span : m_spans) {
    const QPointF spanTop(topLeft.x() + span->left, topLeft.y() + m_baseline - span->ascent);
    if (!m_layers.empty())
      painter.drawPixmap(spanTop - QPointF(reach, reach), shadowOf(*span, ratio));
  }
  painter.save();
  painter.setPen(color);
  for (const auto& span : m_spans)
    span->layout.draw(&painter,
                      QPointF(topLeft.x() + span->left, topLeft.y() + m_baseline - span->ascent));
  painter.restore();
}

QPixmap ShadowedLine::shadowOf(const LaidSpan& span, qreal ratio) const {
  if (!span.shadow.isNull() && span.shadowRatio == ratio) return span.shadow;
  // The text colour is not part of the key, as shadows are black: a colour fade reuses the same
  // image. A span's place in the line does not matter either.
  const QString key =
      QStringLiteral("%1|%2|%3|%4").arg(span.text, span.font.key(), layersKey(m_layers)).arg(ratio);
  RecentShadows& recent = RecentShadows::instance();
  QPixmap shadow;
  if (const std::optional<QPixmap> found = recent.find(key)) {
    shadow = *found;
  } else {
    const double reach = reachOf(m_layers);
    // The image is sized in device pixels with the margin on both sides: a span 40 wide with a
    // reach of 12 at ratio 2 takes (40 + 24) * 2 = 128.
    const QSize size(int(std::ceil((span.width + 2 * reach) * ratio)),
                     int(std::ceil((span.ascent + span.descent + 2 * reach) * ratio)));
    QImage glyphs(size, QImage::Format_ARGB32_Premultiplied);
    glyphs.setDevicePixelRatio(ratio);
    glyphs.fill(Qt::transparent);
    {
      // The inner block ends this painter before the glyph image is copied below.
      QPainter p(&glyphs);
      p.setPen(Qt::black);
      span.layout.draw(&p, QPointF(reach, reach));
    }
    QImage composite(size, QImage::Format_ARGB32_Premultiplied);
    composite.setDevicePixelRatio(ratio);
    composite.fill(Qt::transparent);
    QPainter p(&composite);
    for (const auto& layer : m_layers) {
      // Each layer blurs a fresh copy of the sharp glyphs, so blurs do not add up. Sigma is scaled
      // by the ratio because the image holds device pixels, while the offset stays logical.
      QImage blurred = glyphs.copy();
      ShadowCache::blurAlpha(blurred, sigmaOf(layer.blurRadius) * ratio);
      p.setOpacity(layer.alpha / 255.0);
      p.drawImage(layer.offset, blurred);
    }
    // Painting has to end before the image is moved into the pixmap.
    p.end();
    shadow = QPixmap::fromImage(std::move(composite));
    recent.insert(key, shadow);
  }
  span.shadow = shadow;
  span.shadowRatio = ratio;
  return shadow;
}

}  // namespace meridale
