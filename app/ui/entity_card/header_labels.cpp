#include "app/ui/entity_card/header_labels.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/ui/theme/app_theme.h"

namespace meridale::entity_card {

namespace {
constexpr double kBadgeRadius = 4;
constexpr int kBadgeInsetH = 4;
constexpr int kBadgeInsetV = 2;
// Between the end of a cut text and an area it keeps clear of.
constexpr int kClearGap = 4;

// Whether the disc bounded by `square` crosses `box`.
bool crosses(const QRectF& square, const QRectF& box) {
  const QPointF centre = square.center();
  const double radius = square.width() / 2;
  const double dx = std::max({0.0, box.left() - centre.x(), centre.x() - box.right()});
  const double dy = std::max({0.0, box.top() - centre.y(), centre.y() - box.bottom()});
  return dx * dx + dy * dy < radius * radius;
}

// A line as tall as its font's pixel size, as the card's tight lines are; descenders keep room.
int lineHeight(const QFont& font) { return std::max(int(std::ceil(font.pixelSize() * 1.2)), 1); }
}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  forgetMeasures();
  // Painted, not a QLabel: screen readers get the whole text as the name.
  setAccessibleName(text);
  updateGeometry();
  update();
}

void ElidedLabel::setStyle(const QFont& font, const QColor& color) {
  if (font == m_font && color == m_color) return;
  if (font != m_font) forgetMeasures();
  m_font = font;
  m_color = color;
  updateGeometry();
  update();
}

void ElidedLabel::setKeepClearOf(const QWidget* frame, std::vector<QRectF> discs) {
  if (frame == m_frame && discs == m_clearOf) return;
  // The sun moves at every step of a scrub; only a change of the room repaints.
  const int before = room();
  m_frame = frame;
  m_clearOf = std::move(discs);
  if (room() != before) update();
}

int ElidedLabel::room() const {
  int room = width();
  // Until the label is laid out in its frame there is nothing to keep clear of.
  if (!m_frame || !m_frame->isAncestorOf(this) || m_text.isEmpty()) return room;
  // Only the ink counts: a sun in the line's spare height below the letters washes nothing out.
  const Ink& measured = ink();
  const double baseline = (height() - measured.height) / 2 + measured.ascent;
  const QRectF& ink = measured.rect;
  const QPointF origin = mapTo(m_frame, QPoint());
  const QRectF mine(origin.x(), origin.y() + baseline + ink.top(), width(), ink.height());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (const QRectF& disc : m_clearOf) {
    // Where the disc crosses the ink: its chord at the ink's edge nearest its centre.
    const QPointF centre = disc.center();
    const double radius = disc.width() / 2;
    const double dy = std::max({0.0, mine.top() - centre.y(), centre.y() - mine.bottom()});
    if (dy >= radius) continue;
    const double half = std::sqrt(radius * radius - dy * dy);
    const double left = centre.x() - half, right = centre.x() + half;
    if (right <= mine.left() || left >= mine.right()) continue;
    const double before = rtl ? mine.right() - right : left - mine.left();
    room = std::min(room, std::max(0, int(std::floor(before)) - kClearGap));
  }
  return room;
}

const ElidedLabel::Ink& ElidedLabel::ink() const {
  if (!m_ink) {
    const QFontMetricsF metrics(m_font);
    m_ink = Ink{metrics.tightBoundingRect(m_text), metrics.height(), metrics.ascent(),
                metrics.horizontalAdvance(m_text)};
  }
  return *m_ink;
}

void ElidedLabel::forgetMeasures() {
  m_ink.reset();
  m_shown.reset();
}

QString ElidedLabel::shownText() const {
  const int width = room();
  // The header's layout moves the room at every step of a scrub; cutting measures the text
  // again, and a text that fits is shown whole.
  if (!m_shown || m_shown->first != width)
    m_shown.emplace(width, ink().advance <= width
                               ? m_text
                               : QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width));
  return m_shown->second;
}

QSize ElidedLabel::sizeHint() const {
  return {int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))) + 1, lineHeight(m_font)};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, lineHeight(m_font)}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(m_font);
  painter.setPen(m_color);
  // Resolved here: a painter drawing into an effect's picture (a pulsing card) starts left to
  // right whatever the widget's direction.
  painter.setLayoutDirection(layoutDirection());
  m_kept.draw(painter, rect(), Qt::AlignLeading | Qt::AlignVCenter, shownText());
}

DifferenceBadge::DifferenceBadge(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DifferenceBadge::setContent(const QString& text, const QColor& color, const QFont& font) {
  if (text == m_text && color == m_color && font == m_font) return;
  if (text != m_text) setAccessibleName(text);
  m_text = text;
  m_color = color;
  m_font = font;
  updateGeometry();
  update();
}

QSize DifferenceBadge::sizeHint() const {
  const QFontMetricsF metrics(m_font);
  return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * kBadgeInsetH,
          lineHeight(m_font) + 2 * kBadgeInsetV};
}

void DifferenceBadge::setKeepClearOf(const QWidget* frame, std::vector<QRectF> discs) {
  if (frame == m_frame && discs == m_clearOf) return;
  const bool before = isCovered();
  m_frame = frame;
  m_clearOf = std::move(discs);
  if (isCovered() != before) update();
}

bool DifferenceBadge::isCovered() const {
  if (!m_frame || !m_frame->isAncestorOf(this)) return false;
  const QRectF box(mapTo(m_frame, QPoint()), size());
  return std::ranges::any_of(m_clearOf, [&](const QRectF& disc) { return crosses(disc, box); });
}

void DifferenceBadge::paintEvent(QPaintEvent*) {
  if (isCovered()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(m_color, 0.25));
  painter.drawRoundedRect(QRectF(rect()), kBadgeRadius, kBadgeRadius);
  painter.setFont(m_font);
  painter.setPen(withOpacity(Qt::white, 0.7));
  m_kept.draw(painter, rect(), Qt::AlignCenter, m_text);
}

}  // namespace meridale::entity_card
