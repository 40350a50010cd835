#include "app/ui/clock/shadowed_line.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPixmapCache>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/ui/kit/shadow_cache.h"

namespace meridale {

namespace {

// How far the shadows reach past the glyphs, in logical pixels.
double reachOf(const std::vector<TextShadowLayer>& layers) {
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

ShadowedLine::ShadowedLine() = default;
ShadowedLine::~ShadowedLine() = default;
ShadowedLine::ShadowedLine(ShadowedLine&&) noexcept = default;
ShadowedLine& ShadowedLine::operator=(ShadowedLine&&) noexcept = default;

ShadowedLine::ShadowedLine(std::vector<Span> spans, std::vector<TextShadowLayer> layers,
                           Qt::LayoutDirection direction)
    : m_layers(std::move(layers)) {
  // One paragraph of all spans: the bidirectional order needs the whole text (in a
  // right-to-left line the digits of time and seconds still run left to right together).
  QString text;
  QList<QTextLayout::FormatRange> formats;
  m_key = direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
  for (auto& span : spans) {
    if (span.text.isEmpty()) continue;
    QTextLayout::FormatRange range;
    range.start = int(text.size());
    range.length = int(span.text.size());
    range.format.setFont(span.font);
    formats.append(range);
    text += span.text;
    m_key += u'|' + span.text + u'|' + span.font.key();
    m_spans.push_back({span.text, span.font});
  }
  if (m_spans.empty()) return;
  m_layout = std::make_unique<QTextLayout>(text, m_spans.front().font);
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::NoWrap);
  m_layout->setTextOption(option);
  m_layout->setFormats(formats);
  m_layout->setCacheEnabled(true);
  m_layout->beginLayout();
  QTextLine line = m_layout->createLine();
  line.setPosition(QPointF(0, 0));
  m_layout->endLayout();
  m_size = QSizeF(line.horizontalAdvance(), line.ascent() + line.descent());
  m_baseline = line.ascent();
  for (int i = 0; i < int(m_spans.size()); ++i) {
    QRectF box;
    for (const QGlyphRun& run : m_layout->glyphRuns(formats[i].start, formats[i].length))
      box = box.united(run.boundingRect());
    m_spans[i].left = box.left();
    m_spans[i].width = box.width();
  }
}

const QString& ShadowedLine::spanText(int index) const { return m_spans.at(index).text; }

const QFont& ShadowedLine::spanFont(int index) const { return m_spans.at(index).font; }

double ShadowedLine::spanLeft(int index) const { return m_spans.at(index).left; }

double ShadowedLine::spanWidth(int index) const { return m_spans.at(index).width; }

double ShadowedLine::sigmaOf(double blurRadius) {
  return blurRadius > 0 ? 0.57735 * blurRadius + 0.5 : 0.0;
}

void ShadowedLine::paint(QPainter& painter, QPointF topLeft, const QColor& color) const {
  if (!m_layout) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double reach = reachOf(m_layers);
  if (!m_layers.empty()) painter.drawPixmap(topLeft - QPointF(reach, reach), shadowOf(ratio));
  painter.save();
  painter.setPen(color);
  m_layout->draw(&painter, topLeft);
  painter.restore();
}

QPixmap ShadowedLine::shadowOf(qreal ratio) const {
  if (!m_shadow.isNull() && m_shadowRatio == ratio) return m_shadow;
  const QString key =
      QStringLiteral("meridale.text-shadow:%1|%2|%3").arg(m_key, layersKey(m_layers)).arg(ratio);
  QPixmap shadow;
  if (!QPixmapCache::find(key, &shadow)) {
    const double reach = reachOf(m_layers);
    const QSize size(int(std::ceil((m_size.width() + 2 * reach) * ratio)),
                     int(std::ceil((m_size.height() + 2 * reach) * ratio)));
    QImage glyphs(size, QImage::Format_ARGB32_Premultiplied);
    glyphs.setDevicePixelRatio(ratio);
    glyphs.fill(Qt::transparent);
    {
      QPainter p(&glyphs);
      p.setPen(Qt::black);
      m_layout->draw(&p, QPointF(reach, reach));
    }
    QImage composite(size, QImage::Format_ARGB32_Premultiplied);
    composite.setDevicePixelRatio(ratio);
    composite.fill(Qt::transparent);
    QPainter p(&composite);
    for (const auto& layer : m_layers) {
      QImage blurred = glyphs.copy();
      ShadowCache::blurAlpha(blurred, sigmaOf(layer.blurRadius) * ratio);
      p.setOpacity(layer.alpha / 255.0);
      p.drawImage(layer.offset, blurred);
    }
    p.end();
    shadow = QPixmap::fromImage(std::move(composite));
    QPixmapCache::insert(key, shadow);
  }
  m_shadow = shadow;
  m_shadowRatio = ratio;
  return shadow;
}

}  // namespace meridale
