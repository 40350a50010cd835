/*
 * Builds a pill of icon, label and optional trailing widget inside a tappable well, and animates
 * changes of selection. setSelected drives two animations: the icon's effect chain, built once in
 * the constructor and retriggered, and m_surface, a value between 0 and 1 that paintEvent turns
 * into fill and outline strength. m_surface stays null until the first show, so its readers check
 * for that. A tap only calls the handler and leaves the selection as it is.
 */
#include "app/ui/tags/tag_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <numbers>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_effects/effect_extensions.h"

namespace meridale {

namespace {
constexpr double kTagChipIconSize = 16;
constexpr qint64 kTagChipMs = 300;

QString tagChipGlyph(bool selected) { return selected ? "check_circle" : "local_offer"; }
double tagChipLift(bool compact) { return compact ? 5 : 10; }
// A whole turn either way ends with the icon upright; only the direction tells selecting from
// deselecting.
double tagChipTurn(bool selected) {
  return selected ? 2 * std::numbers::pi : -2 * std::numbers::pi;
}
}  // namespace

TagChip::TagChip(Options options, QWidget* parent)
    : QWidget(parent),
      m_selected(options.selected),
      m_compact(options.compact),
      m_onTap(std::move(options.onTap)) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(0);

  // The bounce: turn, grow and lift, then shrink back down; then every phase resets.
  m_icon = new KitIcon(tagChipGlyph(m_selected), kTagChipIconSize);
  const double lift = tagChipLift(m_compact);
  m_turn = rotate(m_icon, tagChipTurn(m_selected));
  EffectWidget* lifted = translateY(scale(m_turn, 1.2), -lift);
  m_firstPhase =
      animate(lifted, m_selected, kTagChipMs, Curves::easeOutQuart(), {.resetValues = true});
  QWidget* bounce = resetAll(animateAfter(translateY(scale(m_firstPhase, 0.8), lift)));
  row->addWidget(bounce, 0, Qt::AlignVCenter);
  row->addSpacing(6);

  m_label = new QLabel(options.label);
  row->addWidget(m_label, 0, Qt::AlignVCenter);
  if (options.trailing) {
    row->addSpacing(4);
    row->addWidget(options.trailing, 0, Qt::AlignVCenter);
  }

  WellOptions wellOptions;
  wellOptions.borderRadius = allCorners(16);
  m_well = new VellWell(content, std::move(wellOptions), this);
  setOnTap(m_onTap);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_well);
}

TagChip::~TagChip() = default;

void TagChip::setOnTap(std::function<void()> onTap) {
  m_onTap = std::move(onTap);
  if (!m_onTap) {
    // Clearing the well's handler also drops the haptic click, which is given inside the lambda
    // below.
    m_well->setOnTap({});
    return;
  }
  m_well->setOnTap([this] {
    feedback(HapticFeedbackType::click);
    if (m_onTap) m_onTap();
  });
}

void TagChip::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  m_icon->setGlyph(tagChipGlyph(selected));
  // The turn's direction is set before the trigger changes, so the bounce it starts uses the new
  // one.
  m_turn->setEnd(std::make_shared<RotationEffect>(tagChipTurn(selected)));
  m_firstPhase->setTrigger(selected);
  // Before the first show there is nothing to fade; showEvent then starts the value at the current
  // selection.
  if (m_surface) m_surface->animateTo(selected ? 1.0 : 0.0);
  update();
}

void TagChip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const QColor on = ThemeProvider::colorSchemeOf(this).onSurface;
  m_icon->setColor(on);
  QPalette palette = m_label->palette();
  palette.setColor(QPalette::WindowText, on);
  m_label->setPalette(palette);
  // Colours are taken again at each show, but the value is made once and kept across hiding.
  if (m_surface) return;
  // Made when first shown, so it runs on the clock of the tree the chip sits in.
  m_surface = std::make_unique<AnimatedValue<double>>(
      AnimationClock::of(this), m_selected ? 1.0 : 0.0,
      [](const double& a, const double& b, double t) { return a + (b - a) * t; }, kTagChipMs,
      Curves::easeOutQuart());
  m_surface->onChanged([this](const double&) { update(); });
}

double TagChip::selectionShown() const {
  return m_surface ? m_surface->value() : (m_selected ? 1.0 : 0.0);
}

void TagChip::paintEvent(QPaintEvent*) {
  const QColor on = ThemeProvider::colorSchemeOf(this).onSurface;
  const double t = selectionShown();
  QColor fill = on;
  // Halfway, at t = 0.5, the fill alpha is 0.11 and the outline's 0.15; at 0 the outline vanishes.
  fill.setAlphaF(0.07 + (0.15 - 0.07) * t);
  QColor outline = on;
  outline.setAlphaF(0.30 * t);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side keeps the 1 px pen inside the widget: a height of 32 gives a box
  // of 31 and a radius of 15.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = box.height() / 2;
  painter.setPen(QPen(outline, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, radius, radius);
}

}  // namespace meridale
