/*
 * Lays out settings rows, sections, cards and buttons in a test window and checks their geometry,
 * colours and taps. Widgets are made first and put into the window's layout, then the window is
 * shown once, and only after that are positions and pixels read. Hover is simulated by an event
 * sent straight to a widget, and the fixture's clock is advanced by hand so that fades are over
 * before colours are compared. The last test grabs the whole window and looks for the drawn parts
 * in the picture.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QEnterEvent>
#include <QLabel>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/settings_tiles/entity_action_button.h"
#include "app/ui/settings_tiles/settings_list_row.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/settings_tiles/vell_icon_loading_button.h"
#include "app/ui/settings_tiles/vell_settings_tile.h"
#include "app/ui/tests/page_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel_ui/color_tamsel.h"

namespace meridale {
namespace {

// Sends the event directly, so hover does not depend on where the real pointer is. The three
// points are the local, scene and global positions; they are the same made-up point, so a handler
// must not rely on the global one here.
void enter(QWidget* w) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(w, &event);
}

// Left edge in the ancestor's coordinates, whatever layouts lie between. QWidget::mapTo() needs
// the second widget to be a parent, direct or not, of the first.
int xIn(const QWidget* widget, const QWidget* ancestor) {
  return widget->mapTo(ancestor, QPoint(0, 0)).x();
}

// The order in a test is to build rows, add them to the window or to a section, and then call
// showWindow(). A row has no parent when it is made, so it has to be handed to a layout or a
// section that takes it over.
struct TilesTest : test::PageFixture {
  SettingsNavTile* tile(QString title, SettingsNavTile::Options options = {}) {
    // The title argument replaces a title set in the options.
    options.title = std::move(title);
    return new SettingsNavTile(std::move(options));
  }
  SettingsNavTileSection* section(SettingsNavTileSection::Options options) {
    auto* widget = new SettingsNavTileSection(std::move(options));
    window.layout()->addWidget(widget);
    return widget;
  }
  void showWindow() {
    // The cast relies on the window's layout being a QVBoxLayout. The stretch takes up the spare
    // height, so the rows stay at the top with their own heights instead of being pulled apart.
    // Each call adds another stretch, so one call per test is enough.
    static_cast<QVBoxLayout*>(window.layout())->addStretch();
    window.show();
    // Positions are read after this wait, since the layout is not settled before the window is
    // exposed. On failure the macro leaves this helper only, and the test itself goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
  }
  int taps = 0;
  std::function<void()> tap = [this] { ++taps; };
};

TEST_F(TilesTest, DividersOnlyBetweenRows) {
  auto* one = section({.children = {tile("A")}});
  auto* three = section({.children = {tile("A"), tile("B"), tile("C")}});
  showWindow();
  EXPECT_TRUE(one->dividers().isEmpty());
  ASSERT_EQ(three->dividers().size(), 2);
  // Each sits between two rows, 1 high.
  const auto rows = three->findChildren<SettingsNavTile*>();
  EXPECT_EQ(three->dividers()[0]->height(), 1);
  // QRect::bottom() is the last line inside the rectangle, so the next free line is one further. A
  // row 48 high at 0 ends at 47; the divider is then at 48 and the next row at 49, with no gap or
  // overlap.
  EXPECT_EQ(three->dividers()[0]->y(), rows[0]->geometry().bottom() + 1);
  EXPECT_EQ(rows[1]->y(), three->dividers()[0]->geometry().bottom() + 1);
}

TEST_F(TilesTest, HeaderSpacing) {
  auto* bare = section({.children = {tile("A")}});
  auto* described = section({.children = {tile("A")}, .description = "Only a description"});
  auto* titled =
      section({.children = {tile("A")}, .title = "GENERAL", .description = "Below the title"});
  showWindow();
  // With neither title nor description there is no header at all, not an empty one, so the
  // container starts at the very top.
  EXPECT_EQ(bare->header(), nullptr);
  EXPECT_EQ(bare->container()->y(), 0);
  EXPECT_EQ(described->descriptionLabel()->y(), 0);
  EXPECT_EQ(described->descriptionLabel()->x(), 12);
  // The + 1 steps past the last line of the title and the 4 is the gap. A title 14 high at 0 ends
  // at 13, which puts the description at 18.
  EXPECT_EQ(titled->descriptionLabel()->y(), titled->titleLabel()->geometry().bottom() + 1 + 4);
  EXPECT_EQ(titled->container()->y(), titled->header()->height());
  // The 8 below the description belongs to the header and not to the container. A description 14
  // high at 18 ends at 31, so the header would be 40 high and the container would start at 40.
  EXPECT_EQ(titled->header()->height(), titled->descriptionLabel()->geometry().bottom() + 1 + 8);
  EXPECT_EQ(titled->titleLabel()->font().pixelSize(), 11);
  EXPECT_EQ(titled->titleLabel()->palette().color(QPalette::WindowText),
            theme.theme().colors.primary);
}

// Shaded towards black in the dark theme; the light theme mirrors it towards white, where the
// same shade makes a muddy grey under dark text.
TEST_F(TilesTest, ContainerTakesShadedSurfaceColours) {
  // The light shades are the dark ones taken from 1000: 900 becomes 100 and 450 becomes 550.
  // Changing one theme's shade means changing its mirror as well.
  const struct {
    bool dark;
    int fill, border;
  } cases[] = {{true, 900, 450}, {false, 100, 550}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dark ? "dark" : "light");
    // Set before the section is built, so the section takes its colours from this theme from the
    // start.
    theme.setTheme(c.dark ? getDarkTheme(0) : getLightTheme(0));
    auto* group = section({.children = {tile("A")}});
    // Only the first pass shows the window; a second call would add another stretch. A widget
    // added to a window already on screen is not visible at once, so the section is shown by
    // itself below.
    if (!window.isVisible()) showWindow();
    group->show();
    QCoreApplication::processEvents();
    const QColor surface = theme.theme().colors.surfaceContainer;
    // Grabs the container alone, so the pixels are counted from its own corner and the section
    // left from the first pass does not matter.
    const QImage image = group->container()->grab().toImage();
    // Fill in the middle, border on the edge half-way down.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).rgb(),
              ColorTamsel::shade(surface, c.fill).rgb());
    EXPECT_EQ(image.pixelColor(0, image.height() / 2).rgb(),
              ColorTamsel::shade(surface, c.border).rgb());
  }
}

TEST_F(TilesTest, LeadingBoxAndGap) {
  // The icon is made at 24 on purpose: the row is expected to bring it down to 18 inside its box
  // of 24.
  auto* withLeading = tile("A", {.leading = new KitIcon("language", 24)});
  auto* without = tile("B", {.showLeading = false});
  window.layout()->addWidget(withLeading);
  window.layout()->addWidget(without);
  showWindow();
  EXPECT_EQ(withLeading->leadingBox()->size(), QSize(24, 24));
  EXPECT_EQ(withLeading->leadingBox()->findChild<KitIcon*>()->sizeHint(), QSize(18, 18));
  // 48 in all: 12 from the row's edge, the box of 24, and 12 before the text.
  EXPECT_EQ(xIn(withLeading->textBlock(), withLeading), 12 + 24 + 12);
  // Without the leading box the 12 gap stays.
  EXPECT_EQ(without->leadingBox(), nullptr);
  // Without the box the text starts at 24, so it does not line up with rows that have one.
  EXPECT_EQ(xIn(without->textBlock(), without), 12 + 12);
}

TEST_F(TilesTest, TrailingViewDefaultsToAChevron) {
  auto* plain = tile("A");
  // Three cases: nothing given yields the chevron, a widget given is used as it is, and
  // showTrailing off leaves nothing.
  auto* own = tile("B", {.trailing = new QLabel("On")});
  auto* none = tile("C", {.showTrailing = false});
  for (QWidget* w : {plain, own, none}) window.layout()->addWidget(w);
  showWindow();
  auto* chevron = qobject_cast<KitIcon*>(plain->trailingView());
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->glyph(), "chevron_right");
  EXPECT_EQ(chevron->sizeHint(), QSize(16, 16));
  EXPECT_EQ(qobject_cast<QLabel*>(own->trailingView())->text(), "On");
  EXPECT_EQ(none->trailingView(), nullptr);
  // In right-to-left text it points the other way, at the row's end.
  window.setLayoutDirection(Qt::RightToLeft);
  // Lets the layout move the chevron to its new side before the position is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(chevron->glyph(), "chevron_left");
  // The row's end is on the left now, so the chevron has to lie in the left half.
  EXPECT_LT(chevron->mapTo(plain, QPoint(0, 0)).x(), plain->width() / 2);
}

TEST_F(TilesTest, HoverHighlightTakesTheRoundedShape) {
  auto* rounded = tile("A", {.onTap = tap, .roundTop = true, .roundBottom = true});
  auto* inert = tile("B");
  window.layout()->addWidget(rounded);
  window.layout()->addWidget(inert);
  showWindow();
  // Both rows get the same event, so any difference between them comes from the action that only
  // one of them has.
  for (SettingsNavTile* t : {rounded, inert}) enter(t->well());
  // The highlight fades in, and the comparison below is with its final colour, so the fade has to
  // be over by now.
  clock.advance(100);
  const QColor highlight = withOpacity(theme.theme().colors.surfaceContainerHighest, 0.5);
  EXPECT_EQ(rounded->well()->shownDecoration().color, highlight);
  EXPECT_EQ(rounded->well()->shownDecoration().radii, (CornerRadii{12, 12, 12, 12}));
  // Painted: every corner is cut, the middle is lit.
  const QImage image = rounded->grab().toImage();
  const QColor background = theme.theme().pageBackground;
  // Indices of the last column and row, used as the far corners.
  const int w = image.width() - 1, h = image.height() - 1;
  for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
    EXPECT_EQ(image.pixelColor(corner).rgb(), background.rgb()) << corner.x() << "," << corner.y();
  // Close to the top edge and half-way across, where the highlight shows without text over it.
  EXPECT_NE(image.pixelColor(w / 2, 2).rgb(), background.rgb());
  // Without an action there is no highlight.
  EXPECT_EQ(inert->well()->shownDecoration().color.alpha(), 0);
  QTest::mouseClick(rounded->well(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST_F(TilesTest, LoadingIconButtonIgnoresTaps) {
  // The icon is given as a function, so the button can make one when it needs it: at first it
  // shows a spinner, and the icon appears once loading ends. The icon is made at 10, but the
  // button is expected to show it at 24.
  auto* button = new VellIconLoadingButton(
      {.icon = [] { return new KitIcon("edit", 10); }, .loading = true, .onPressed = tap});
  window.layout()->addWidget(button);
  showWindow();
  // Lets the change between icon and spinner finish before the shown widget is inspected.
  clock.advance(200);
  EXPECT_NE(button->shown()->findChild<Spinner*>("loading"), nullptr);
  EXPECT_EQ(button->shown()->size(), QSize(24, 24));
  enter(button->well());
  QTest::mouseClick(button->well(), Qt::LeftButton);
  clock.advance(100);
  EXPECT_EQ(taps, 0);
  // While loading, the button also shows no hover highlight, although an action is set.
  EXPECT_EQ(button->well()->shownDecoration().color.alpha(), 0);

  // Takes the present options and changes one field, so the icon and the action stay as they were.
  auto options = button->options();
  options.loading = false;
  button->setOptions(options);
  clock.advance(200);
  auto* icon = qobject_cast<KitIcon*>(button->shown());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->sizeHint(), QSize(24, 24));
  QTest::mouseClick(button->well(), Qt::LeftButton);
  // Exactly 1, so the tap made while loading was dropped and not kept for later.
  EXPECT_EQ(taps, 1);
}

TEST_F(TilesTest, SettingsCardAndActionRow) {
  // Content that would like to be wider than any card.
  struct Wide : QWidget {
    QSize sizeHint() const override { return {900, 40}; }
    // A minimum width of 0 lets the layout squeeze the content. Without it the 900 could force the
    // window wider than 400 and the widths below would no longer hold.
    QSize minimumSizeHint() const override { return {0, 40}; }
  };
  auto* wide = new Wide;
  auto* card = new VellSettingsTile(wide, {16, 16, 16, 16});
  auto* action = new EntityActionButton(
      {.icon = "delete", .label = "Delete", .color = QColor(Qt::red), .onTap = tap});
  window.layout()->addWidget(card);
  window.layout()->addWidget(action);
  showWindow();
  // The card limits the width it asks for to 600, although its content asks for 900.
  EXPECT_LE(card->sizeHint().width(), 600);
  // The card fills the width and leaves 6 free above it but nothing below: a tile 78 high holds a
  // card 72 high, from 6 to the bottom edge.
  EXPECT_EQ(card->card()->geometry(), QRect(0, 6, 400, card->height() - 6));
  EXPECT_EQ(action->icon()->color(), QColor(Qt::red));
  EXPECT_EQ(action->well()->width(), 400);
  QTest::mouseClick(action->well(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST_F(TilesTest, ListRowStyles) {
  // Designated initializers must follow the order in which the options declare their fields, here
  // and in the other tests.
  auto* row = new SettingsListRow({.title = "Show seconds", .subtitle = "Tick every second."});
  window.layout()->addWidget(row);
  showWindow();
  EXPECT_EQ(row->titleLabel()->x(), 16);
  EXPECT_EQ(row->subtitleLabel()->font().pixelSize(), 12);
  EXPECT_EQ(row->subtitleLabel()->palette().color(QPalette::WindowText),
            withOpacity(theme.theme().colors.onSurface, 0.7));
  EXPECT_EQ(row->titleLabel()->font().pixelSize(), 14);
}

TEST_F(TilesTest, Screenshot) {
  // Leaves a band of bare page around the section, which the last check of this test samples.
  window.layout()->setContentsMargins(16, 16, 16, 16);
  auto* badge = new QLabel("EN");
  QPalette pill = badge->palette();
  pill.setColor(QPalette::WindowText, theme.theme().colors.primary);
  badge->setPalette(pill);
  auto* hovered = tile("Language", {.leading = new KitIcon("language", 24),
                                    .onTap = tap,
                                    .subtitle = new QLabel("Choose the language Meridale uses."),
                                    .titleBadge = badge});
  // The first row takes the keyboard focus; the last one rests.
  auto* resting = tile("Time zone", {.leading = new KitIcon("schedule", 24),
                                     .onTap = tap,
                                     .roundBottom = true,
                                     .subtitle = new QLabel("Follow this device.")});
  auto* general =
      section({.children = {tile("Appearance", {.leading = new KitIcon("palette", 24),
                                                .onTap = tap,
                                                .roundTop = true,
                                                .subtitle = new QLabel("Light or dark.")}),
                            hovered, resting},
               .title = "GENERAL",
               .description = "How the app looks and speaks."});
  showWindow();
  // Only the middle row is hovered, and only after the window is up; the clock then carries its
  // highlight to the end before the grab.
  enter(hovered->well());
  clock.advance(100);
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "settings_section");
  const QColor page = theme.theme().pageBackground;
  EXPECT_TRUE(test::showsInk(shot, window, general->titleLabel(), page));
  EXPECT_TRUE(test::showsInk(shot, window, general->descriptionLabel(), page));
  EXPECT_TRUE(test::showsInk(shot, window, badge, page));
  // The row under the pointer shows its hover look: its empty middle differs from the resting
  // row's.
  const auto middle = [&](SettingsNavTile* row) {
    // 4/5 across and 6 down is beside the texts and before the trailing icon: in a well 360 wide
    // that is x 288. pixelAt() multiplies by the image's pixel ratio, so the point also fits a
    // grab at a ratio of 2.
    return test::pixelAt(shot,
                         row->well()->mapTo(&window, QPoint(row->well()->width() * 4 / 5, 6)));
  };
  EXPECT_NE(middle(hovered), middle(resting));
  // A point in the bottom left margin: the section and its highlight have not spilled over the
  // page.
  EXPECT_EQ(test::pixelAt(shot, QPoint(2, window.height() - 2)), page);
}

}  // namespace
}  // namespace meridale
