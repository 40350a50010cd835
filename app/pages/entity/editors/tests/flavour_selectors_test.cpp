/*
 * Checks how the entity icon and color selectors turn a selected key into a highlighted button and
 * how taps are reported. The fixture puts a selector on the editors page at a fixed width, and the
 * tests then read its buttons, fills and positions directly. A selector leaves the selection to
 * its owner: it reports a key, and the new choice shows once options with that key are set.
 * Positions in the button lists follow the key tables, so the numeric indexes in the tests stand
 * for particular keys.
 */
#include <gtest/gtest.h>

#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/pages/entity/editors/tests/editors_fixture.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/entity_flavours.h"

namespace meridale {
namespace {

using namespace editors_test;
using Key = std::optional<QString>;

// Holds what both selectors need: placement on the page, access to a button's fill and cell, and a
// log of reported keys.
class FlavourSelectorsTest : public EditorsTest {
 protected:
  // Puts `selector` on the page, `width` wide, and lets it lay out.
  template <class W>
  W* place(W* selector, int width = 368) {
    selector->setParent(page);
    selector->setFixedWidth(width);
    // The rows wrap, so the height depends on the width and is asked from the layout after the
    // width is set.
    selector->setFixedHeight(selector->layout()->heightForWidth(width));
    selector->show();
    QCoreApplication::processEvents();
    return selector;
  }

  // Needs a button whose decoration and color are both set, since both are dereferenced.
  static QColor fillOf(VellWell* button) { return *button->options().decoration->color; }
  // The button as the selector lays it out: the icon button around an icon's well.
  static QWidget* cellOf(VellWell* button) {
    // A well whose parent is not an icon button is its own cell, so the same helper serves both
    // selectors.
    if (auto* icon = qobject_cast<VellIconButton*>(button->parentWidget())) return icon;
    return button;
  }

  // Reported keys in tap order, where nullopt means the choice was taken back.
  std::vector<Key> reported;
};

TEST_F(FlavourSelectorsTest, OnlyAKnownKeyIsChosen) {
  const QColor onSurface = theme.theme().colors.onSurface;
  const struct {
    Key selected;
    Key chosen;
  } cases[] = {{std::nullopt, std::nullopt}, {"unicorn", std::nullopt}, {"work", "work"}};
  for (const auto& c : cases) {
    auto* icons = place(new EntityIconSelector({.selectedIconKey = c.selected}));
    auto* colors = place(new EntityColorSelector({.selectedColorKey = c.selected}));
    EXPECT_EQ(icons->chosenKey(), c.chosen) << c.selected.value_or("none").toStdString();
    EXPECT_FALSE(colors->chosenKey());
    for (VellWell* button : icons->buttons()) {
      // An empty optional equals no string, so when no key is chosen every button is expected at
      // the fainter 0.15.
      const bool chosen = c.chosen == cellOf(button)->objectName();
      EXPECT_NEAR(fillOf(button).alphaF(), chosen ? 0.25 : 0.15, 0.01);
    }
    for (VellWell* button : colors->buttons()) {
      EXPECT_EQ(fillOf(button).rgb(), onSurface.rgb());
      EXPECT_NEAR(fillOf(button).alphaF(), 0.15, 0.01);
    }
    // Each case starts without the selectors of the one before.
    delete icons;
    delete colors;
  }
  // The chosen color, button 4, gets the opaque on-surface color, so the whole QColor is compared,
  // alpha included.
  auto* colors = place(new EntityColorSelector({.selectedColorKey = "sage"}));
  EXPECT_EQ(colors->chosenKey(), "sage");
  EXPECT_EQ(fillOf(colors->buttons()[4]), onSurface);
}

TEST_F(FlavourSelectorsTest, TappingTheChosenButtonReportsNoneThenItsKey) {
  auto* icons = place(new EntityIconSelector({}));
  // Plays the owner's part by feeding the last reported key back as the selection.
  const auto rebuildWith = [&](const Key& key) {
    icons->setOptions(
        {.selectedIconKey = key, .onChanged = [&](const Key& k) { reported.push_back(k); }});
  };
  rebuildWith(std::nullopt);
  icons->buttons()[9]->simulateTap();
  rebuildWith(reported.back());
  icons->buttons()[9]->simulateTap();
  rebuildWith(reported.back());
  icons->buttons()[9]->simulateTap();
  // No rebuild comes before this tap, but the key differs from the selected one either way, so
  // "face1" is reported.
  icons->buttons()[0]->simulateTap();
  EXPECT_EQ(reported, (std::vector<Key>{"work", std::nullopt, "work", "face1"}));

  reported.clear();
  auto* colors = place(new EntityColorSelector(
      {.selectedColorKey = "graphite", .onChanged = [&](const Key& k) { reported.push_back(k); }}));
  colors->buttons()[10]->simulateTap();
  // The options still say "graphite" here, because nothing fed the reported nullopt back; tapping
  // another button simply reports its own key.
  colors->buttons()[0]->simulateTap();
  EXPECT_EQ(reported, (std::vector<Key>{std::nullopt, "tomato"}));
}

TEST_F(FlavourSelectorsTest, WrappedRowsKeepTheTableOrderEightApart) {
  auto* icons = place(new EntityIconSelector({}), 150);
  auto* colors = place(new EntityColorSelector({}), 150);
  // ASSERT_EQ leaves only this lambda, so a size mismatch in the icons does not keep the colors
  // from being checked.
  const auto checkOrder = [](const std::vector<VellWell*>& buttons, const auto& table) {
    ASSERT_EQ(buttons.size(), table.size());
    QPoint last(-1, -1);
    int rows = 1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const QWidget* cell = cellOf(buttons[i]);
      EXPECT_EQ(cell->objectName(), QLatin1String(table[i].key));
      const QPoint at = cell->pos();
      // The same y means the same row, where the next cell starts 8 after the last one's right
      // edge; otherwise the cell must open a new row at x 0, 8 below the last.
      if (i > 0 && at.y() == last.y()) {
        EXPECT_EQ(at.x(), last.x() + cell->width() + 8) << i;
      } else if (i > 0) {
        EXPECT_EQ(at.x(), 0) << i;
        EXPECT_EQ(at.y(), last.y() + cell->height() + 8) << i;
        ++rows;
      }
      last = at;
    }
    EXPECT_GT(rows, 3);
  };
  checkOrder(icons->buttons(), EntityFlavours::kIconKeys);
  checkOrder(colors->buttons(), EntityFlavours::kColorKeys);
}

TEST_F(FlavourSelectorsTest, TheChosenIconTakesTheGivenTintOrThePrimaryColour) {
  const QColor primary = theme.theme().colors.primary;
  const QColor tint(0x4CAF50);
  const struct {
    std::optional<QColor> color;
    QColor expected;
  } cases[] = {{std::nullopt, primary}, {tint, tint}};
  for (const auto& c : cases) {
    auto* icons = place(new EntityIconSelector({.selectedIconKey = "travel", .color = c.color}));
    auto* chosen = static_cast<VellIconButton*>(icons->buttons()[11]->parentWidget());
    EXPECT_EQ(*chosen->options().iconColor, c.expected);
    // The fill is translucent, so rgb() compares it without its alpha.
    EXPECT_EQ(fillOf(icons->buttons()[11]).rgb(), c.expected.rgb());
    auto* other = static_cast<VellIconButton*>(icons->buttons()[0]->parentWidget());
    EXPECT_EQ(*other->options().iconColor, theme.theme().colors.onSurface);
    delete icons;
  }
}

TEST_F(FlavourSelectorsTest, Screenshots) {
  auto* icons = place(new EntityIconSelector({.selectedIconKey = "birthday"}));
  auto* colors = place(new EntityColorSelector({.selectedColorKey = "peacock"}));
  icons->move(0, 0);
  colors->move(0, icons->height() + 24);
  advanceAndSettle(400);
  const QImage iconShot = icons->grab().toImage();
  const QImage colorShot = colors->grab().toImage();
  test::saveScreenshot(iconShot, "entity_icon_selector");
  test::saveScreenshot(colorShot, "entity_color_selector");
  // The chosen swatch's ring is solid on-surface; the swatch inside keeps its colour.
  const QWidget* peacock = cellOf(colors->buttons()[5]);
  // One pixel below the top edge, halfway across, lies on the ring rather than on the swatch.
  const QPoint ring = peacock->geometry().topLeft() + QPoint(peacock->width() / 2, 1);
  EXPECT_LT(qGray(colorShot.pixel(ring)), 80);
  const QPoint centre = peacock->geometry().center();
  // The expected hue is about 174 degrees, so anything from 164 to 184 passes.
  EXPECT_NEAR(QColor(colorShot.pixel(centre)).hue(), QColor(0x009688).hue(), 10);
}

}  // namespace
}  // namespace meridale
