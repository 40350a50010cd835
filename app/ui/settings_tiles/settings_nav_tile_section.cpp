/*
 * Stacks an optional header over a bordered box and fills the box with the given rows and the
 * dividers between them. The structure is fixed in the constructor; applyTheme then sets the
 * header's text styles and the box's decoration, and does so again on each show. Dividers stay out
 * of that path because they look up their colour when they paint.
 */
#include "app/ui/settings_tiles/settings_nav_tile_section.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/kit/decorated_box.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/color_tamsel.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {

// Used both for the drawn line and for the layout margins inside it. Margins are whole numbers, so
// a width of 1.5 would draw 1.5 but inset the rows by only 1.
constexpr double kBorderWidth = 1;

// Holds no colour of its own, so a repaint is enough for it to show the current theme.
class RowDivider : public QWidget {
 public:
  explicit RowDivider(QWidget* parent) : QWidget(parent) {
    setObjectName("divider");
    setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ThemeProvider::themeOf(this).divider);
  }
};

}  // namespace

SettingsNavTileSection::SettingsNavTileSection(Options options, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // With neither text there is no header widget at all, so its bottom gap of 8 goes too and the
  // box starts at the top.
  if (!options.title.isEmpty() || !options.description.isEmpty()) {
    m_header = new QWidget(this);
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(kHeaderInset, 0, kHeaderInset, kHeaderGap);
    header->setSpacing(0);
    if (!options.title.isEmpty()) {
      m_title = new QLabel(options.title, m_header);
      header->addWidget(m_title);
    }
    if (!options.description.isEmpty()) {
      // The offset separates two texts, so a description alone starts at the header's top. The
      // title must be created before this test.
      if (m_title) header->addSpacing(kDescriptionOffset);
      m_description = new QLabel(options.description, m_header);
      m_description->setWordWrap(true);
      header->addWidget(m_description);
    }
    column->addWidget(m_header);
  }

  m_container = new DecoratedBox({}, this);
  auto* inside = new QVBoxLayout(m_container);
  // The border's width keeps the rows off the line.
  inside->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
  auto* rows = new QWidget(m_container);
  // A transparent surface for the rows' highlights, clipped to the rounded inside.
  auto* clip = new TransformEffect(rows);
  TransformEffect::Values values;
  values.clip = true;
  values.clipRadii = {kClipRadius, kClipRadius, kClipRadius, kClipRadius};
  clip->setValues(values);
  rows->setGraphicsEffect(clip);
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  // Each row but the first is preceded by a divider: three rows give two dividers, and one row or
  // an empty list gives none.
  for (qsizetype i = 0; i < options.children.size(); ++i) {
    if (i > 0) {
      auto* divider = new RowDivider(rows);
      m_dividers.append(divider);
      list->addWidget(divider);
    }
    list->addWidget(options.children[i]);
  }
  inside->addWidget(rows);
  column->addWidget(m_container);
  applyTheme();
}

// The labels are null where their text was empty, so each is tested before it is styled.
void SettingsNavTileSection::applyTheme() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& colors = theme.colors;
  if (m_title) {
    applyTextStyle(m_title, {11, 600, 1.2, 1.0, colors.primary}, theme.fontFamily);
  }
  if (m_description) {
    applyTextStyle(m_description, {12, 400, 0, 1.0, withOpacity(colors.onSurface, 0.5)},
                   theme.fontFamily);
  }
  Decoration box;
  box.shape = Decoration::Shape::roundedSuperellipse;
  box.radii = {kRadius, kRadius, kRadius, kRadius};
  // 40 % towards black with a border 5 % towards white on a dark scheme; mirrored on a light
  // one, where a darkened container turns a muddy grey under dark text.
  box.color = ColorTamsel::shade(colors.surfaceContainer, colors.dark ? 900 : 100);
  box.border = Decoration::Border{
      ColorTamsel::shade(colors.surfaceContainer, colors.dark ? 450 : 550), kBorderWidth};
  // The member is declared as a plain QWidget; the cast holds because the constructor only ever
  // stores a DecoratedBox in it.
  static_cast<DecoratedBox*>(m_container)->setDecoration(box);
}

void SettingsNavTileSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyTheme();
}

}  // namespace meridale
