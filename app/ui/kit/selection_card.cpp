/*
 * Draws a tappable card around a child, with a border and a check badge that fade in on selection.
 * A change of selection starts two animations on one clock, one for the card's decoration and one
 * for the badge's opacity. Their callbacks only ask for a repaint, and the paint handlers read the
 * current values. The card paints its own background, while the badge is a child widget held in
 * the top right corner.
 */
#include "app/ui/kit/selection_card.h"

#include <QLayout>
#include <QPainter>

#include "app/ui/kit/shape_defaults.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {
constexpr double kBorderWidth = 1;
constexpr double kBadgeSide = SelectionCard::kBadgeIconSize + 2 * SelectionCard::kBadgeInset;
// The badge's outside border shows on its inner sides; the card's edge cuts the others.
constexpr double kBadgeBox = kBadgeSide + kBorderWidth;
}  // namespace

// A child widget and not part of the card's own painting, because child widgets are drawn over
// what their parent paints. It holds no state: each paint asks the card for the opacity.
class SelectionCard::Badge : public QWidget {
 public:
  explicit Badge(SelectionCard* card) : QWidget(card), m_card(card) {
    // Clicks on the badge reach the card beneath, so that corner can be tapped too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(int(kBadgeBox), int(kBadgeBox));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double opacity = m_card->badgeOpacity();
    if (opacity <= 0) return;
    const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
    QPainter painter(this);
    painter.setOpacity(opacity);
    Decoration shape = RoundedSuperellipseBorderExt::call(
        CornerRadii{0, RoundedSuperellipseBorderExt::kDefaultRadius, 0,
                    RoundedSuperellipseBorderExt::kDefaultRadius},
        Decoration::Border{colors.primary, kBorderWidth, Decoration::BorderPosition::outside});
    shape.color = colors.primary;
    // Set in by the border's width on the left and one border short of the bottom, where the
    // outside border needs room. At the top and right the box meets the widget's edge, which clips
    // the border there.
    const QRectF box(kBorderWidth, 0, kBadgeSide, kBadgeSide);
    shape.paint(painter, box);
    MaterialIcon::paint(painter, "check",
                        box.adjusted(kBadgeInset, kBadgeInset, -kBadgeInset, -kBadgeInset),
                        colors.onPrimary);
  }

 private:
  SelectionCard* m_card;
};

SelectionCard::SelectionCard(QWidget* child, bool selected, std::function<void()> onTap,
                             QWidget* parent)
    : GestureDetectorWithCursor(child, std::move(onTap), Qt::PointingHandCursor, parent),
      m_selected(selected) {
  if (auto* box = layout()) box->setAlignment(Qt::AlignCenter);
  if (child) layout()->setAlignment(child, Qt::AlignCenter);
  AnimationClock* clock = AnimationClock::of(this);
  // Both animated values start at the state given to the constructor, so a card created selected
  // shows its border and badge without an animation.
  m_card = std::make_unique<AnimatedValue<Decoration>>(clock, cardDecoration(), &Decoration::lerp,
                                                       kAnimationMs, Curves::linear());
  m_badgeOpacity = std::make_unique<AnimatedValue<double>>(
      clock, selected ? 1.0 : 0.0, [](double a, double b, double t) { return a + (b - a) * t; },
      kAnimationMs, Curves::fastLinearToSlowEaseIn());
  m_badge = new Badge(this);
  m_card->onChanged([this](const Decoration&) { update(); });
  m_badgeOpacity->onChanged([this](double) { m_badge->update(); });
}

SelectionCard::~SelectionCard() = default;

void SelectionCard::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  // The flag has to be set first, since cardDecoration reads it to choose the border colour.
  m_card->animateTo(cardDecoration());
  m_badgeOpacity->animateTo(selected ? 1.0 : 0.0);
}

double SelectionCard::badgeOpacity() const { return m_badgeOpacity->value(); }

QRectF SelectionCard::badgeRect() const { return QRectF(m_badge->geometry()); }

Decoration SelectionCard::cardDecoration() const {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  // Both states have a border of the same width and the same fill, and differ only in the border's
  // colour, so the animation fades the border without moving its edge.
  Decoration card = RoundedSuperellipseBorderExt::call(
      std::nullopt, Decoration::Border{m_selected ? colors.primary : QColor(Qt::transparent),
                                       kBorderWidth, Decoration::BorderPosition::inside});
  card.color = withOpacity(colors.onSurface, 0.05);
  return card;
}

void SelectionCard::resizeEvent(QResizeEvent*) {
  m_badge->move(width() - m_badge->width(), 0);
  // Widgets added to the card after the badge would otherwise be stacked above it.
  m_badge->raise();
}

void SelectionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_card->value().paint(painter, rect());
}

}  // namespace meridale
