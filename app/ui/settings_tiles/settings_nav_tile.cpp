/*
 * Lays out a settings row from the views handed over in its options, then wraps it in a well. The
 * constructor decides which parts exist, and applyTheme gives them fonts and colours and builds
 * the well's options. It runs at the end of construction, on each show and when the layout
 * direction changes. The options are kept in the tile because applyTheme reads them again each
 * time, so a state that changes later must be written there too.
 */
#include "app/ui/settings_tiles/settings_nav_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kHighlightOpacity = 0.5;
constexpr double kSecondaryOpacity = 0.5;
constexpr double kSecondarySize = 12;

// A box that holds one view, centred, at a fixed size.
QWidget* fixedBox(QWidget* view, int width, int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedSize(width, height);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  // A null view still leaves an empty box of full size, so titles line up with rows that have an
  // icon: with the default insets the text starts at 12 + 24 + 12 = 48.
  if (view) layout->addWidget(view, 0, Qt::AlignCenter);
  return box;
}

// Icons inside a slot take the slot's size, as an icon theme would give them.
void sizeIcons(QWidget* view, double size) {
  // findChildren looks only at descendants, so the view itself is tested first. The cast gives
  // null for a null view, which is why the null check can follow it.
  if (auto* icon = qobject_cast<KitIcon*>(view)) icon->setIconSize(size);
  if (!view) return;
  for (KitIcon* icon : view->findChildren<KitIcon*>()) icon->setIconSize(size);
}

}  // namespace

SettingsNavTile::SettingsNavTile(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  m_content = new QWidget;
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(m_options.insets);
  column->setSpacing(0);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  column->addLayout(row);
  if (m_options.showLeading) {
    sizeIcons(m_options.leading, kLeadingIconSize);
    m_leadingBox =
        fixedBox(m_options.leading, m_options.leadingWidth, m_options.leadingHeight, m_content);
    row->addWidget(m_leadingBox, 0, Qt::AlignVCenter);
  } else if (m_options.leading) {
    // The tile owns the views it is given, and this one never gets a parent that would delete it.
    // Clearing the pointer keeps the stored options from pointing at a deleted widget.
    delete m_options.leading;  // the row has no place for it
    m_options.leading = nullptr;
  }
  // Added without a leading box too: the text then starts at 12 + 12 = 24 with the default insets.
  row->addSpacing(kGap);

  m_text = new QWidget(m_content);
  auto* text = new QVBoxLayout(m_text);
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(kBadgeGap);
  m_title = new QLabel(m_options.title, m_text);
  // The badge follows the title, which gives way when the row is narrow.
  m_title->setMinimumWidth(1);
  titleRow->addWidget(m_title);
  if (m_options.titleBadge) titleRow->addWidget(m_options.titleBadge, 0, Qt::AlignVCenter);
  titleRow->addStretch();
  text->addLayout(titleRow);
  if (m_options.subtitle) {
    m_subtitleBox = new QWidget(m_text);
    auto* holder = new QVBoxLayout(m_subtitleBox);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_options.subtitle);
    text->addWidget(m_subtitleBox);
  }
  row->addWidget(m_text, 1, Qt::AlignVCenter);

  if (m_options.showTrailing) {
    QWidget* end = m_options.trailing;
    if (!end) {
      // Only the tile's own chevron is remembered in m_chevron, so applyTheme never changes the
      // glyph of an end view that was passed in.
      end = m_chevron = new KitIcon("chevron_right", kTrailingIconSize);
    }
    sizeIcons(end, kTrailingIconSize);
    m_trailing = end;
    row->addWidget(end, 0, Qt::AlignVCenter);
  } else if (m_options.trailing) {
    delete m_options.trailing;
    m_options.trailing = nullptr;
  }

  if (m_options.bottom) {
    m_bottomBox = new QWidget(m_content);
    auto* holder = new QVBoxLayout(m_bottomBox);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_options.bottom);
    column->addWidget(m_bottomBox);
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Starts with empty options; applyTheme below sets the action, state and shape before the
  // constructor ends.
  m_well = new VellWell(m_content, {}, this);
  // As tall as its content, also where a column has room to spare.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  outer->addWidget(m_well);
  applyTheme();
}

// Needs the labels, boxes and well to exist, so the constructor calls it last. It can be repeated
// freely, since each run replaces the earlier styles and the well's options as a whole.
void SettingsNavTile::applyTheme() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& colors = theme.colors;
  AppTheme::TextStyle title = theme.bodyMedium;
  title.color = colors.onSurface;
  applyTextStyle(m_title, title, theme.fontFamily);
  const AppTheme::TextStyle secondary{kSecondarySize, 400, 0, 1.0,
                                      withOpacity(colors.onSurface, kSecondaryOpacity)};
  if (m_subtitleBox) applyTextStyle(m_subtitleBox, secondary, theme.fontFamily);
  if (m_bottomBox) applyTextStyle(m_bottomBox, secondary, theme.fontFamily);
  // The chevron points the way the text runs, known once the tile sits in its tree.
  if (m_chevron)
    m_chevron->setGlyph(layoutDirection() == Qt::RightToLeft ? "chevron_left" : "chevron_right");
  if (m_leadingBox) applyTextColor(m_leadingBox, theme.icon);
  // Tints the end view only when it is itself an icon; another view, such as a switch, keeps its
  // own colours. The cast also covers the null left when showTrailing is false.
  if (qobject_cast<KitIcon*>(m_trailing)) applyTextColor(m_trailing, theme.icon);

  VellWell::Options well;
  well.onTap = m_options.onTap;
  well.checked = m_options.checked;
  well.focusable = m_options.focusable;
  well.overlayColor = withOpacity(colors.surfaceContainerHighest, kHighlightOpacity);
  WellDecoration shape;
  const double top = m_options.roundTop ? kRoundRadius : 0;
  const double bottom = m_options.roundBottom ? kRoundRadius : 0;
  // A first row with only roundTop set gets {12, 12, 0, 0}, and a row between others gets four
  // zeros.
  shape.radii = CornerRadii{top, top, bottom, bottom};
  well.decoration = shape;
  m_well->setOptions(std::move(well));
}

void SettingsNavTile::setChecked(bool on) {
  // An empty optional equals neither true nor false, so the first call on a row without a state
  // goes through even with false.
  if (m_options.checked == on) return;
  // Stored here as well as in the well, or the next applyTheme would put the old state back.
  m_options.checked = on;
  VellWell::Options well = m_well->options();
  well.checked = on;
  m_well->setOptions(std::move(well));
}

void SettingsNavTile::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) applyTheme();
}

void SettingsNavTile::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyTheme();
}

}  // namespace meridale
