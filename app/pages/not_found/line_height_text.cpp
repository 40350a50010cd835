/*
 * Wraps, measures and paints text whose line step may be smaller than the font's own height. The
 * size methods and paintEvent all break lines through linesFor, so a given width yields the same
 * lines when measured as when drawn.
 */
#include "app/pages/not_found/line_height_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace meridale {

LineHeightText::LineHeightText(QString text, QFont font, QColor color, double lineHeight,
                               QWidget* parent)
    : QWidget(parent),
      m_text(std::move(text)),
      m_font(std::move(font)),
      m_color(std::move(color)),
      m_lineHeight(lineHeight) {
  // Line breaks become spaces, so assistive tools read the text as one run.
  setAccessibleName(QString(m_text).replace('\n', ' '));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LineHeightText::setAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  // Alignment only shifts lines sideways, so a repaint is enough and the layout need not measure
  // again.
  update();
}

// The font must be sized in pixels: pixelSize() is -1 for one sized in points.
double LineHeightText::lineStep() const { return m_lineHeight * m_font.pixelSize(); }

// Fills each line with as many words as fit, collapsing runs of spaces. An empty paragraph still
// gives a line, so the result is never empty, and a word wider than `width` overflows on its own
// line.
std::vector<LineHeightText::Line> LineHeightText::linesFor(double width) const {
  const QFontMetricsF metrics(m_font);
  std::vector<Line> lines;
  for (const QString& paragraph : m_text.split('\n')) {
    QString line;
    for (const QString& word : paragraph.split(' ', Qt::SkipEmptyParts)) {
      const QString longer = line.isEmpty() ? word : line + ' ' + word;
      if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
        lines.push_back({line, metrics.horizontalAdvance(line)});
        line = word;
      } else {
        line = longer;
      }
    }
    lines.push_back({line, metrics.horizontalAdvance(line)});
  }
  return lines;
}

int LineHeightText::heightForWidth(int width) const {
  const auto lines = linesFor(width);
  const QFontMetricsF metrics(m_font);
  // The last line needs room for its descenders even when lines overlap.
  const double last = std::max(lineStep(), metrics.height());
  // With a 42-pixel font at 0.95 the step is 39.9, so two lines of a font 50 high need 39.9 + 50,
  // rounded up to 90.
  return int(std::ceil(lineStep() * double(lines.size() - 1) + last));
}

QSize LineHeightText::sizeHint() const {
  double widest = 0;
  // A width this large leaves only the text's own line breaks.
  for (const Line& line : linesFor(1e9)) widest = std::max(widest, line.width);
  const int width = int(std::ceil(widest));
  return {width, heightForWidth(width)};
}

QSize LineHeightText::minimumSizeHint() const { return {0, int(std::ceil(lineStep()))}; }

void LineHeightText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(m_font);
  painter.setPen(m_color);
  const QFontMetricsF metrics(m_font);
  // Leading alignment becomes right alignment in a right-to-left layout.
  const Qt::Alignment horizontal =
      QStyle::visualAlignment(layoutDirection(), m_alignment) & Qt::AlignHorizontal_Mask;
  // Each line's glyphs sit centred in their step, as a line height does it.
  double top = 0;
  for (const Line& line : linesFor(width())) {
    double x = 0;
    if (horizontal & Qt::AlignHCenter) x = (width() - line.width) / 2;
    if (horizontal & Qt::AlignRight) x = width() - line.width;
    const double step = std::max(lineStep(), 0.0);
    // A step of 40 with height 50 and ascent 38 puts the first baseline at -5 + 38 = 33.
    const double baseline = top + (step - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(x, baseline), line.text);
    top += step;
  }
}

}  // namespace meridale
