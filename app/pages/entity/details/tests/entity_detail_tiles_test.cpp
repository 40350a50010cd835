/*
 * Checks each tile of the details box on its own, without the page or router: its label, its text,
 * its colour and how it reacts to settings. Most tests walk a table of cases, set the theme,
 * locale or settings first, build a tile on the fixture's window, read it and delete it before the
 * next case. Times are pinned to a fixed instant so that zone offsets do not depend on the day of
 * the run. The offset tile has its own fixture, which also opens its zone menu, and the last tests
 * save pictures of whole columns in both themes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/entity/details/coordinates/coordinate_input_dialog.h"
#include "app/pages/entity/details/tests/details_fixture.h"
#include "app/pages/entity/details/tiles/entity_detail_tiles.h"
#include "app/pages/entity/details/tiles/entity_details_offset_tile.h"
#include "app/pages/entity/details/tiles/entity_info_tile.h"
#include "app/pages/entity/details/tiles/entity_sun_events_tile.h"
#include "app/ui/dropdown/custom_dropdown_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/screenshot.h"
#include "packages/core/abbr_group_model.h"
#include "packages/core/country_model.h"
#include "packages/core/resources/abbr_groups_table.h"
#include "packages/core/resources/countries_table.h"

namespace meridale {
namespace {

using namespace details_test;
using test::runTask;

class DetailTilesTest : public DetailsFixture {
 protected:
  const AppLocalizations& texts() const { return AppLocalizations::of(&window); }
};

// An offset and an abbreviation are the same kind of location here, and the label follows the
// name: "UTC+05:30" is read as "Offset", "EST" as "Abbreviation".
TEST_F(DetailTilesTest, LocationKindsHaveTheirLabels) {
  const Country& country = countries().front();
  const struct {
    const char* what;
    LocationModelPtr location;
    std::optional<QString> label;
  } cases[] = {
      {"an offset name with digits", offsetNamed("UTC+05:30", 330), "Offset"},
      {"an abbreviation", offsetNamed("EST", -300), "Abbreviation"},
      {"an abbreviation group", abbrGroups().front(), "Abbreviation"},
      {"a place", place("Lisbon", "Europe/Lisbon", 38.72, -9.14), "City"},
      {"a zone", std::make_shared<TimezoneModel>("Asia/Tokyo"), "Timezone"},
      {"a country", std::make_shared<CountryModel>(country.timezones.front(), country), "Country"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EntityDetailsLocationTile::getExtraLabelInfo(texts(), *c.location), c.label);
  }
  // The table calls the label function directly; this shows that the tile's row really uses it.
  auto* tile = new EntityDetailsLocationTile(entityAt(offsetNamed("EST", -300)), &window);
  EXPECT_EQ(tile->row()->labelText(), "Abbreviation");
  EXPECT_EQ(tile->row()->valueText(), "EST");
}

TEST_F(DetailTilesTest, CoordinatesShowWheneverBothAreSet) {
  const struct {
    const char* what;
    LocationModelPtr location;
    bool readOnly;
    QString value;
  } cases[] = {
      {"with events", place("Lisbon", "Europe/Lisbon", 38.7223, -9.1393), false,
       "38.7223, -9.1393"},
      // Near the pole the sun neither rises nor sets for most of the year.
      {"polar, read-only", place("North", "UTC", 89.5, 0), true, "89.5, 0"},
      {"none, editable", place("Lisbon", "Europe/Lisbon", std::nullopt, std::nullopt), false,
       "Add"},
      {"only a latitude, read-only", place("Lisbon", "Europe/Lisbon", 38.7, std::nullopt), true,
       "Not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* tile = new EntityDetailsCoordinatesTile(entityAt(c.location), c.readOnly, box, &window);
    EXPECT_EQ(tile->valueText(), c.value);
    // Compares two booleans: a tappable well must be missing exactly when the tile is read-only.
    EXPECT_EQ(tile->findChild<VellWell*>() == nullptr, c.readOnly) << "only editable rows tap";
    delete tile;
  }
}

// The numbers are written as every other number of the page: in the language's digits.
TEST_F(DetailTilesTest, CoordinatesAreInTheLanguagesDigits) {
  // With native digits on, Arabic changes the digits and the decimal mark, while the minus sign
  // and the comma between the two numbers stay. With the setting off, Arabic shows the same text
  // as English.
  const struct {
    const char16_t* locale;
    bool nativeDigits;
    QString value;
  } cases[] = {
      {u"en", true, "38.7223, -9.1393"},
      {u"ar", true,
       QStringLiteral("\u0663\u0668\u066B\u0667\u0662\u0662\u0663, "
                      "-\u0669\u066B\u0661\u0663\u0669\u0663")},
      {u"ar", false, "38.7223, -9.1393"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.locale).toStdString());
    set(SettingsBox::kUseNativeDigits, c.nativeDigits);
    // Setting and locale are both in place before the tile is built, so its first text is already
    // the one to compare.
    scope->setLocale(AppLocale(c.locale));
    auto* tile = new EntityDetailsCoordinatesTile(
        entityAt(place("Lisbon", "Europe/Lisbon", 38.7223, -9.1393)), false, box, &window);
    EXPECT_EQ(tile->valueText(), c.value);
    delete tile;
  }
}

TEST_F(DetailTilesTest, TagsShowTheirCountAndLabels) {
  const struct {
    TextSet tags;
    QString summary;
  } cases[] = {
      {{}, "None"},
      {{"work"}, "1 tag"},
      {{"work", "gym", "family"}, "3 tags"},
  };
  for (const auto& c : cases) {
    auto* tile = new EntityDetailsTagsTile(c.tags, settings, &window);
    EXPECT_EQ(tile->summaryText(), c.summary);
    // Built by walking the set itself, so the labels are expected in the set's own order rather
    // than in the order written in the table.
    QStringList expected;
    for (const std::string& tag : c.tags) expected << QString::fromStdString(tag);
    EXPECT_EQ(tile->labelTexts(), expected);
    delete tile;
  }
}

TEST_F(DetailTilesTest, TimeDifferenceTextAndColour) {
  // A difference of zero takes this colour whether it is written as words or as "0:00".
  const QColor neutral = withOpacity(theme.theme().colors.onSurface, 0.7);
  // Lisbon is at UTC in January, so the expected difference is the other zone's own offset:
  // Kolkata gives +5:30 and New York -5:00.
  const ZonePtr lisbon = ZoneDatabase::current().zone("Europe/Lisbon");
  const struct {
    const char* what;
    const char* zone;
    bool showZero;
    QString text;
    QColor color;
  } cases[] = {
      {"same offset", "Africa/Abidjan", false, "No Difference", neutral},
      {"same offset, zero shown", "Africa/Abidjan", true, "0:00", neutral},
      {"ahead", "Asia/Kolkata", false, "+5:30", QColor::fromRgba(0xFF69F0AE)},
      {"behind", "America/New_York", false, "-5:00", QColor::fromRgba(0xFFFF5252)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set(SettingsBox::kShowZeroForNoDiff, c.showZero);
    auto* tile = new EntityDetailsTimeDiffTile(
        lisbon, entityAt(std::make_shared<TimezoneModel>(c.zone)), settings, kMidJanuary, &window);
    const auto* value = qobject_cast<QLabel*>(tile->row()->valueView());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), c.text);
    EXPECT_EQ(value->palette().color(QPalette::WindowText), c.color);
    delete tile;
  }
}

// The dark theme's pale green and red are below 3:1 on the light surface, in the time
// difference tile and in the offset tile alike.
TEST_F(DetailTilesTest, OnTheLightThemeAheadAndBehindAreDarkerShadesThatReadOnItsSurface) {
  // Set before the tiles are built, since the colour they choose depends on the theme.
  theme.setTheme(getLightTheme(0));
  const QColor surface = theme.theme().colors.surface;
  // The contrast below is measured against the surface colour; this makes sure that it is also
  // what the page paints behind the tiles.
  ASSERT_EQ(theme.theme().pageBackground, surface);
  // The offset tile's reference is UTC, as Lisbon in January.
  runTask(settings.remove(SettingsBox::kDetailsReferenceTimezone));
  const ZonePtr lisbon = ZoneDatabase::current().zone("Europe/Lisbon");
  const struct {
    const char* zone;
    const char* text;
    // The shade used on the dark theme for the same direction. Only its hue is compared, so the
    // light theme's shade is free to differ in lightness and saturation.
    QRgb darkColor;
  } cases[] = {
      {"Asia/Tokyo", "+9:00", 0xFF69F0AE},
      {"America/New_York", "-5:00", 0xFFFF5252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Entity entity = entityAt(std::make_shared<TimezoneModel>(c.zone));
    auto* tile = new EntityDetailsTimeDiffTile(lisbon, entity, settings, kMidJanuary, &window);
    auto* offset = new EntityDetailsOffsetTile(entity, box, kMidJanuary, &window);
    const auto* value = qobject_cast<QLabel*>(tile->row()->valueView());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), c.text);
    EXPECT_EQ(offset->valueText(), c.text);
    const QColor shown = value->palette().color(QPalette::WindowText);
    EXPECT_EQ(offset->valueColor(), shown);
    // Asks for 4.5:1, which is stricter than the 3:1 that the dark theme's shades miss here.
    EXPECT_GE(contrastRatio(shown, surface), 4.5) << shown.name().toStdString();
    // A shade of the same colour.
    EXPECT_NEAR(shown.hslHueF(), QColor::fromRgba(c.darkColor).hslHueF(), 0.01);
    delete offset;
    delete tile;
  }
}

TEST_F(DetailTilesTest, AvatarWithoutColourIsWhiteAndItsIconFollowsTheStoredName) {
  const auto lisbon = place("Lisbon", "Europe/Lisbon", std::nullopt, std::nullopt);
  // No colour key is passed, which is the case that gives a white avatar with a black icon.
  EntityDetailsNameTile plain(entityAt(lisbon, "Ana"), &window);
  EXPECT_EQ(plain.avatarColor(), QColor(Qt::white));
  EXPECT_EQ(plain.iconColor(), QColor(Qt::black));
  EXPECT_EQ(plain.nameText(), "Ana");
  // The seed is a fixed hash of the name, so every run draws the same icon for it.
  EXPECT_EQ(plain.glyph(), EntityDetailsNameTile(entityAt(lisbon, "Ana"), &window).glyph());
  // Comparing two tiles shows only that the choice repeats; the fixed value also catches a change
  // in how a name is turned into an icon.
  EXPECT_EQ(plain.glyph(), QString("work"));

  // Without a name the tile falls back to the location for its text and to the "place" icon, while
  // the colour key still applies.
  EntityDetailsNameTile nameless(entityAt(lisbon, std::nullopt, "blueberry"), &window);
  EXPECT_EQ(nameless.nameText(), "Lisbon") << "the location names an entity without a name";
  EXPECT_EQ(nameless.glyph(), QString("place"));
  EXPECT_NE(nameless.avatarColor(), QColor(Qt::white));
}

// Right to left, a Latin name still starts beside its avatar, at the right.
TEST_F(DetailTilesTest, TheNameSitsBesideTheAvatarInEitherDirection) {
  const auto lisbon = place("Lisbon", "Europe/Lisbon", std::nullopt, std::nullopt);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(int(direction));
    EntityDetailsNameTile tile(entityAt(lisbon, "Ana"), &window);
    tile.setLayoutDirection(direction);
    tile.resize(360, 56);
    // The tile is not shown, so its layout has to be run by hand to give the avatar and the name
    // their positions.
    tile.layout()->activate();
    QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only the children are drawn, without the tile's background, so the image stays transparent
    // except where a child paints.
    tile.render(&image, {}, {}, QWidget::DrawChildren);
    const QWidget* avatar = tile.findChild<QWidget*>("EntityDetailsAvatar");
    const QLabel* name = tile.findChild<QLabel*>();
    ASSERT_TRUE(avatar && name);
    // The painted text's extent inside the name's box.
    int first = name->width(), last = -1;
    for (int x = 0; x < name->width(); ++x)
      for (int y = 0; y < name->height(); ++y)
        if (qAlpha(image.pixel(name->x() + x, name->y() + y)) > 128) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    ASSERT_GE(last, 0) << "no text drawn";
    // The gap between the avatar's inner edge and the nearest painted column of text. Left to
    // right that is the text's first column, right to left its last. The label's own box would not
    // do, because it can be much wider than the name inside it.
    const int fromAvatar = direction == Qt::LeftToRight
                               ? name->x() + first - avatar->geometry().right()
                               : avatar->x() - (name->x() + last);
    // A name pushed to the far end of the 360-pixel tile would leave a far larger gap than this.
    EXPECT_LT(fromAvatar, 40);
    if (direction == Qt::RightToLeft) test::saveScreenshot(image, "detail_name_tile_rtl");
  }
}

TEST_F(DetailTilesTest, SunEventsAreWallClockTimesOnTheDayOfTheChange) {
  // 2026-03-29: Berlin moves from 02:00 CET to 03:00 CEST.
  const ZonePtr berlin = ZoneDatabase::current().zone("Europe/Berlin");
  // Noon UTC is 14:00 in Berlin, well inside the day of the change, so it selects 29 March in both
  // zones.
  const std::int64_t noonUtc = 1774785600000;  // 2026-03-29 12:00 UTC
  const AppDateFormat format("en", true, NumberingSystem::latin);
  using std::chrono::seconds;
  const struct {
    const char* what;
    // A clock reading rather than elapsed time. On this day 7 h 2 min after midnight would be
    // 08:02, yet the sunrise must show 07:02. A reading of 02:30 does not exist: taken at the
    // offset before the change it is 01:30 UTC, which is 03:30 CEST. Seconds are dropped, not
    // rounded, so 19:41:30 shows 19:41.
    seconds sinceMidnight;
    QString shown;
  } cases[] = {
      {"before the change", seconds(1 * 3600 + 30 * 60), "01:30"},
      {"inside the gap reads forward", seconds(2 * 3600 + 30 * 60), "03:30"},
      {"sunrise after the change", seconds(7 * 3600 + 2 * 60), "07:02"},
      {"sunset", seconds(19 * 3600 + 41 * 60 + 30), "19:41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(format.time(EntitySunEventsTile::eventTime(*berlin, noonUtc, c.sinceMidnight)),
              c.shown);
  }
}

// Builds offset tiles for a zone at the fixed January instant and opens their menus. The reference
// zone comes from the shared settings, so a test stores or removes it to choose what the tile
// compares with.
class OffsetTileTest : public DetailsFixture {
 protected:
  // The tile belongs to the window unless another parent is given, which lets a test place tiles
  // on two pages at once.
  EntityDetailsOffsetTile* tileFor(const char* zone, QWidget* parent = nullptr) {
    auto* tile = new EntityDetailsOffsetTile(entityAt(std::make_shared<TimezoneModel>(zone)), box,
                                             kMidJanuary, parent ? parent : &window);
    tile->resize(400, 42);
    tile->show();
    return tile;
  }
  void openMenu(EntityDetailsOffsetTile* tile) {
    // The window is shown before the tap, and the clock is then moved on so that the menu's
    // opening has run when the caller looks at it.
    window.show();
    tile->dropdown()->handleTap();
    clock.advance(1000);
  }
};

// The value is the entity's offset minus the reference's. Against Buenos Aires at -3:00, UTC gives
// 0 - (-3) = +3:00; against Etc/GMT+5, which lies at -5:00, it gives +5:00. The chip shows only
// the last part of the zone's name, with blanks for underscores.
TEST_F(OffsetTileTest, ReferenceAndValue) {
  const struct {
    const char* what;
    std::optional<QString> stored;
    const char* entityZone;
    QString chip;
    QString value;
  } cases[] = {
      {"no setting: the entity's own offset", std::nullopt, "Asia/Kolkata", "UTC", "+5:30"},
      {"a zone of the database", "America/Argentina/Buenos_Aires", "UTC", "Buenos Aires", "+3:00"},
      {"an unknown zone reads as UTC", "Mars/Olympus_Mons", "Asia/Tokyo", "UTC", "+9:00"},
      {"POSIX sign: Etc/GMT+5 is five hours behind", "Etc/GMT+5", "UTC", "GMT+5", "+5:00"},
      {"the reference zone itself", "Asia/Tokyo", "Asia/Tokyo", "Tokyo", "No Difference"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored)
      storeReference(*c.stored);
    else
      runTask(settings.remove(SettingsBox::kDetailsReferenceTimezone));
    auto* tile = tileFor(c.entityZone);
    EXPECT_EQ(tile->chipText(), c.chip);
    EXPECT_EQ(tile->valueText(), c.value);
    delete tile;
  }
  // The last case stored this zone, and building a tile from it has left the setting alone.
  EXPECT_EQ(settings.get(SettingsBox::kDetailsReferenceTimezone), QString("Asia/Tokyo"));
  storeReference("Mars/Olympus_Mons");
  EXPECT_EQ(settings.get(SettingsBox::kDetailsReferenceTimezone), QString("Mars/Olympus_Mons"))
      << "an unknown stored zone is not rewritten";
}

TEST_F(OffsetTileTest, SearchMatchesLetterCaseBlanksAndUnderscores) {
  const QStringList& zones = EntityDetailsOffsetTile::referenceTimezones();
  ASSERT_GT(zones.size(), 300);
  EXPECT_EQ(zones.front(), "UTC");
  EXPECT_EQ(zones.count("UTC"), 1);
  // The order is checked from the second entry on, because UTC is put first and would break the
  // alphabetical run that begins after it.
  EXPECT_TRUE(std::is_sorted(zones.begin() + 1, zones.end()));
  // Keeps the list's order, so a search that matches everything must return a list equal to the
  // full one.
  const auto matching = [&](const QString& search) {
    QStringList out;
    for (const QString& zone : zones)
      if (EntityDetailsOffsetTile::matchReferenceTimezone(zone, search)) out << zone;
    return out;
  };
  // Letter case, outer blanks and the choice between blank and underscore make no difference to a
  // match.
  for (const char* search : {"new york", "NEW_YORK", " new york ", "New_York"}) {
    SCOPED_TRACE(search);
    EXPECT_TRUE(matching(search).contains("America/New_York"));
    EXPECT_FALSE(matching(search).contains("Europe/London"));
  }
  EXPECT_EQ(matching(""), zones);
  // A search of blanks alone filters nothing, just like an empty one.
  EXPECT_EQ(matching("   "), zones);
}

TEST_F(OffsetTileTest, TheMenusIndexedSearchMatchesAsThePlainOne) {
  const QStringList& zones = EntityDetailsOffsetTile::referenceTimezones();
  // One object serves all the texts in turn, so whatever it keeps from one text must not spoil the
  // answers for the next. The list therefore narrows step by step, jumps to unrelated words, goes
  // back to empty and starts again.
  EntityDetailsOffsetTile::ZoneSearch search;
  // Typed on, erased, retyped: each text against every zone, as the menu asks.
  for (const char* text : {"a", "am", "america/", "america/new ", "america/new y", "new york",
                           "NEW_YORK", "", "  ", "x", "xyz", "u", "utc", "etc/gmt+1"}) {
    SCOPED_TRACE(text);
    for (const QString& zone : zones)
      ASSERT_EQ(search.matches(zone, text),
                EntityDetailsOffsetTile::matchReferenceTimezone(zone, text))
          << zone.toStdString();
  }
  // A name outside the list is still matched by its text: lowered and with blanks for underscores
  // it contains "in the".
  EXPECT_TRUE(search.matches("Not/In_The_Database", "in the"));
}

TEST_F(OffsetTileTest, MenuShowsWholeNamesAndClosingClearsTheSearch) {
  storeReference("America/Argentina/Buenos_Aires");
  auto* tile = tileFor("UTC");
  openMenu(tile);
  DropdownRoute* route = tile->dropdown()->openRoute();
  ASSERT_TRUE(route);
  const auto& items = route->options().items;
  const auto shown = std::find_if(items.begin(), items.end(), [](CustomDropdownMenuItem* item) {
    return item->value() == "America/Argentina/Buenos_Aires";
  });
  ASSERT_NE(shown, items.end());
  // The row spells out the full path, unlike the chip, which would shorten the same zone to
  // "Buenos Aires".
  EXPECT_EQ(qobject_cast<QLabel*>((*shown)->child())->text(), "America/Argentina/Buenos Aires");

  QTest::keyClicks(tile->searchController(), "york");
  // Confirms that the typing arrived; without this the empty field after closing would prove
  // nothing.
  EXPECT_EQ(tile->searchController()->text(), "york");
  tile->dropdown()->removeDropdownRoute();
  // Clearing that is queued when the route closes has to run before the field is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(tile->searchController()->text().isEmpty());
}

TEST_F(OffsetTileTest, AChoiceRebuildsTheTilesOfEveryOpenPage) {
  runTask(settings.remove(SettingsBox::kDetailsReferenceTimezone));
  auto* first = tileFor("UTC");
  // Stands for a second open page. It is a local declared after the fixture's window, so it is
  // destroyed first and takes its tile with it.
  QWidget otherPage;
  otherPage.setParent(&window);
  auto* second = tileFor("Asia/Tokyo", &otherPage);
  openMenu(first);
  ASSERT_TRUE(first->dropdown()->openRoute());
  // Hands the choice straight to the menu's callback, without pressing a row, so the test covers
  // the setting and the rebuild alone.
  first->dropdown()->options().onChanged(QString("Asia/Tokyo"));
  first->dropdown()->removeDropdownRoute();
  // Storing the choice and rebuilding the tiles can each queue further work, hence several rounds.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(settings.get(SettingsBox::kDetailsReferenceTimezone), QString("Asia/Tokyo"));
  EXPECT_EQ(first->chipText(), "Tokyo");
  // The same choice gives opposite results: the UTC entity is 0 - 9 = -9:00 from Tokyo, while the
  // Tokyo entity on the other page has no difference left.
  EXPECT_EQ(first->valueText(), "-9:00");
  EXPECT_EQ(second->chipText(), "Tokyo");
  EXPECT_EQ(second->valueText(), "No Difference");
  EXPECT_EQ(first->valueColor(), QColor::fromRgba(0xFFFF5252));
}

// The column of the details box for a city with sun events and for a fixed offset.
class DetailTilesScreenshotTest : public DetailsFixture,
                                  public ::testing::WithParamInterface<bool> {};

// Saves pictures for a person to look at and compares no pixels; the test itself fails only if the
// window is not exposed.
TEST_P(DetailTilesScreenshotTest, TileColumns) {
  const bool dark = GetParam();
  theme.setTheme(dark ? getDarkTheme(0) : getLightTheme(0));
  QPalette palette = window.palette();
  // The window's own background is set to the theme's, since the grab includes the margin around
  // the box.
  palette.setColor(QPalette::Window, theme.theme().pageBackground);
  window.setPalette(palette);
  storeReference("Asia/Tokyo");
  const ZonePtr me = ZoneDatabase::current().zone("Europe/Lisbon");
  const struct {
    const char* name;
    Entity entity;
  } cases[] = {
      {"city",
       entityAt(place("Reykjavík", "Atlantic/Reykjavik", 64.1466, -21.9426), "Sigrún", "peacock")},
      {"offset", entityAt(offsetNamed("UTC+05:30", 330), std::nullopt)},
  };
  for (const auto& c : cases) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    window.layout()->addWidget(page);
    // The tiles start as children of the page; adding them to the box's layout later moves them
    // under the box.
    QList<QWidget*> rows{new EntityDetailsNameTile(c.entity, page),
                         new EntityDetailsLocationTile(c.entity, page),
                         new EntityDetailsCoordinatesTile(c.entity, false, box, page),
                         new EntityDetailsOffsetTile(c.entity, box, kMidJanuary, page)};
    // The sun tile is added only for a location that has solar events, so the two pictures can
    // differ in their number of rows.
    if (c.entity.userLocation()->hasSolarEvents())
      rows << new EntitySunEventsTile(c.entity, settings, kMidJanuary, {}, page);
    rows << new EntityDetailsTimeDiffTile(me, c.entity, settings, kMidJanuary, page)
         << new EntityDetailsTagsTile({"family", "iceland"}, settings, page);
    column->addWidget(infoBox(rows));
    column->addStretch();
    window.resize(400, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    test::saveScreenshot(window.grab().toImage(),
                         QStringLiteral("detail_tiles_%1_%2").arg(c.name, dark ? "dark" : "light"));
    // Deleting the page also takes it out of the window's layout, so the next case is pictured
    // alone.
    delete page;
  }
}

// The flag is true for dark, and its name becomes the suffix of the test's name, matching the one
// in the picture's file name.
INSTANTIATE_TEST_SUITE_P(Themes, DetailTilesScreenshotTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace meridale
