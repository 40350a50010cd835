/*
 * Puts one child into a decorated card and clips it to the card's rounded shape. The layout and
 * the clip are set once in the constructor; the fill comes from applyTheme, at the end of
 * construction and again on each show.
 */
#include "app/ui/settings_tiles/vell_settings_tile.h"

#include <QVBoxLayout>

#include "app/ui/kit/decorated_box.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

VellSettingsTile::VellSettingsTile(QWidget* child, QMargins insets, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, kTopGap, 0, 0);
  column->setSpacing(0);
  m_card = new DecoratedBox({}, this);
  auto* inside = new QVBoxLayout(m_card);
  inside->setContentsMargins(insets);
  if (child) inside->addWidget(child);
  // The content is clipped to the card's rounded outline.
  auto* clip = new TransformEffect(m_card);
  TransformEffect::Values values;
  values.clip = true;
  values.clipRadii = {kRadius, kRadius, kRadius, kRadius};
  clip->setValues(values);
  // The effect covers the card together with its children, so a child that paints to its edges is
  // cut at the corners too.
  m_card->setGraphicsEffect(clip);
  column->addWidget(m_card);
  applyTheme();
}

// Caps only the preferred width: a hint of 800 becomes 600, and 400 stays. It sets no maximum
// size, so a layout can still stretch the tile.
QSize VellSettingsTile::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  hint.setWidth(std::min(hint.width(), kMaxWidth));
  return hint;
}

void VellSettingsTile::applyTheme() {
  Decoration card;
  card.shape = Decoration::Shape::roundedSuperellipse;
  card.radii = {kRadius, kRadius, kRadius, kRadius};
  card.color = withOpacity(ThemeProvider::colorSchemeOf(this).surfaceContainer, kFillOpacity);
  static_cast<DecoratedBox*>(m_card)->setDecoration(card);
}

void VellSettingsTile::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyTheme();
}

}  // namespace meridale
