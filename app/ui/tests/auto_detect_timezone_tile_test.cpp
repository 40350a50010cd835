/*
 * Shows the time zone auto-detect row in a fixture window and checks it from two sides: the
 * pointer, and the owner that supplies its params. A tap on the row's well reports the wanted
 * value through onChanged, and the switch moves once the owner hands that value back through
 * setParams. The remaining tests cover the description text and its distance from the switch.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "app/ui/elements/vell_well.h"
#include "app/ui/settings_tiles/auto_detect_timezone_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_switch.h"
#include "app/ui/tests/page_fixture.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

struct AutoDetectTileTest : test::PageFixture {
  // The stretch takes the window's spare height, and the event-loop turn settles the layout, so
  // callers can click and measure at once.
  AutoDetectTimezoneTile* showTile(AutoDetectTimezoneTile::Params params) {
    auto* tile = show(new AutoDetectTimezoneTile(std::move(params)));
    static_cast<QVBoxLayout*>(window.layout())->addStretch();
    QCoreApplication::processEvents();
    return tile;
  }
  static void click(AutoDetectTimezoneTile* tile) {
    QTest::mouseClick(tile->tile()->well(), Qt::LeftButton);
    QCoreApplication::processEvents();
  }
};

TEST_F(AutoDetectTileTest, WithoutAnActionTheRowIsInertAndStillShowsTheValue) {
  AutoDetectTimezoneTile* tile = showTile({.value = true});
  EXPECT_FALSE(tile->tile()->well()->hasAction());
  click(tile);
  EXPECT_TRUE(tile->toggle()->value());
  EXPECT_EQ(tile->tile()->titleLabel()->text(), "Auto Detect");
  // The switch never takes the pointer itself.
  EXPECT_TRUE(tile->toggle()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(AutoDetectTileTest, ATapPassesTheNegationAndTheOwnerDecidesWhatShows) {
  std::vector<bool> asked;
  AutoDetectTimezoneTile::Params params{.value = false};
  params.onChanged = [&asked](bool value) -> QCoro::Task<> {
    asked.push_back(value);
    co_return;
  };
  AutoDetectTimezoneTile* tile = showTile(params);
  const QImage off = window.grab().toImage();
  const QImage switchOff = tile->toggle()->grab().toImage();
  click(tile);
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_FALSE(tile->toggle()->value());  // not passed back yet

  params.value = true;
  tile->setParams(params);
  EXPECT_TRUE(tile->toggle()->value());
  click(tile);
  // The value passed in is now true, so the second tap asks for false: the negation follows the
  // owner's value.
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));

  // Withdrawn while a change runs: the row goes inert.
  params.onChanged = nullptr;
  tile->setParams(params);
  QCoreApplication::processEvents();
  EXPECT_FALSE(tile->tile()->well()->hasAction());
  click(tile);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(tile->toggle()->value());

  const QImage on = window.grab().toImage();
  test::saveScreenshot(off, "auto_detect_tile_off");
  test::saveScreenshot(on, "auto_detect_tile_on");
  // On, the track carries the theme's primary colour where the thumb rests when off.
  const QPoint end(SettingsSwitch::kHeight / 2, SettingsSwitch::kHeight / 2);
  const QRgb primary = theme.theme().colors.primary.rgb();
  EXPECT_EQ(tile->toggle()->grab().toImage().pixel(end), primary);
  // The off image was grabbed before the first tap. Without this check, a switch that looked the
  // same in both states could pass.
  EXPECT_NE(switchOff.pixel(end), primary);
}

TEST_F(AutoDetectTileTest, AGivenDescriptionReplacesTheStandardOne) {
  AutoDetectTimezoneTile* tile = showTile({});
  // Looks the label up again at each call, as new params may bring a new label. It takes the last
  // QLabel in the text block, so it relies on the description coming after the title.
  auto subtitle = [&] { return tile->tile()->textBlock()->findChildren<QLabel*>().back()->text(); };
  EXPECT_EQ(subtitle(), "Use this device's time zone and update it automatically when it changes.");
  tile->setParams({.description = QString("Unavailable")});
  QCoreApplication::processEvents();
  EXPECT_EQ(subtitle(), "Unavailable");
}

// A long description wraps short of the switch, with the row's gap between, in either direction.
TEST_F(AutoDetectTileTest, TheDescriptionKeepsItsGapFromTheSwitch) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(int(direction));
    window.setLayoutDirection(direction);
    AutoDetectTimezoneTile* tile =
        showTile({.value = true, .description = QString("long description ").repeated(8)});
    QLabel* description = tile->tile()->textBlock()->findChildren<QLabel*>().back();
    const QRect text(description->mapTo(&window, QPoint(0, 0)), description->size());
    const QRect toggle(tile->toggle()->mapTo(&window, QPoint(0, 0)), tile->toggle()->size());
    // QRect::right() is the last pixel inside the rectangle, hence the -1: text ending at 99 and a
    // switch starting at 110 leave pixels 100 to 109, a gap of 10.
    const int gap = direction == Qt::LeftToRight ? toggle.left() - text.right() - 1
                                                 : text.left() - toggle.right() - 1;
    EXPECT_GE(gap, SettingsNavTile::kGap);
    if (direction == Qt::RightToLeft)
      test::saveScreenshot(window.grab().toImage(), "auto_detect_rtl");
    // Takes the tile out of the window so that the next direction is measured with one tile.
    delete tile;
  }
}

}  // namespace
}  // namespace meridale
