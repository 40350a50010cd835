/*
 * Drives the about page, the licence page and their two text parsers through the widgets' public
 * accessors. The fixture puts a recording opener and an image cache on a fake network above the
 * pages, so taps end in the `opened` list and pictures come from memory. openAbout() shows a page,
 * answers the pending requests and lets the event loop settle before it hands out the tile. The
 * parser tests at the end need no window.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "app/l10n/tests/test_locale.h"
#include "app/pages/settings/about/about_page.h"
#include "app/pages/settings/about/about_tile.h"
#include "app/pages/settings/about/contact_card.h"
#include "app/pages/settings/about/license_browser.h"
#include "app/pages/settings/about/shipped_licenses.h"
#include "app/pages/settings/about/vell_license_page.h"
#include "app/pages/settings/tests/settings_pages_fixture.h"
#include "app/ui/elements/ghost_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/fake_image_network.h"
#include "app/ui/tests/screenshot.h"

namespace meridale::settings_test {
namespace {

// Every address differs, so a test can tell from the opened address which link was tapped.
AboutLinks everyAboutLink() {
  return {.makerWebsite = "https://maker.example",
          .authors = {{"Ada Example", "https://pictures.example/ada.png", "https://ada.example"},
                      {"Bo Example", "https://pictures.example/bo.png", "https://bo.example"}},
          .contactEmail = "hello@example.com",
          .discord = "https://chat.example/invite",
          .bluesky = "https://sky.example/meridale",
          .x = "https://x.example/meridale",
          .productWebsite = "https://meridale.example"};
}

// The about and licence pages with every link set, an opener that records what it opens and
// the authors' pictures served by a fake network.
class AboutPageTest : public SettingsPagesTest {
 protected:
  AboutPageTest() {
    // Provided on the window, because the tile and the cards look these up through their
    // ancestors.
    AncestorLookup::provide(&window, &opener);
    AncestorLookup::provide(&window, &images);
    QImage face(64, 64, QImage::Format_ARGB32);
    face.fill(QColor("#d08a5b"));
    network.serve("https://pictures.example/ada.png", face);
    face.fill(QColor("#5b8ad0"));
    network.serve("https://pictures.example/bo.png", face);
  }

  // An `info` of nullopt stands for a package query that fails. The returned tile belongs to the
  // page, which is now shown in the window.
  AboutTile* openAbout(AboutLinks links = everyAboutLink(),
                       std::optional<PackageInfo> info = PackageInfo{"meridale", "1.2.3", "45"}) {
    SettingsPageServices s = services();
    if (info)
      s.packageInfo = [info]() -> QCoro::Task<PackageInfo> { co_return *info; };
    else
      s.packageInfo = []() -> QCoro::Task<PackageInfo> {
        throw std::runtime_error("no package");
        // Not reached, but its co_return makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of being delivered through the task.
        co_return PackageInfo{};
      };
    AboutPage* page = show(new AboutPage(*settingsBox, s, std::move(links)));
    // The cards ask for their pictures when they are shown, so the answers can only be given after
    // show().
    network.answerAll();
    settle();
    return page->tile();
  }

  std::vector<QUrl> opened;
  UrlOpener opener{[this](const QUrl& url) {
    opened.push_back(url);
    return true;
  }};
  // Has to be declared before `images`, which takes its loader from it during initialisation.
  test::FakeImageNetwork network;
  ImageCache images{network.loader()};
};

// Covers a version with a build number, one without, and a query that throws.
TEST_F(AboutPageTest, TheChipShowsTheVersionAsThePackageTellsIt) {
  struct Case {
    std::optional<PackageInfo> info;
    QString chip;
  };
  const Case cases[] = {{PackageInfo{"meridale", "1.2.3", "45"}, "v1.2.3 (45)"},
                        {PackageInfo{"meridale", "1.2.3", ""}, "v1.2.3"},
                        {std::nullopt, "Unavailable"}};
  for (const Case& c : cases) {
    AboutTile* tile = openAbout(everyAboutLink(), c.info);
    EXPECT_EQ(tile->versionChip()->text(), c.chip);
    if (c.chip == "v1.2.3 (45)") test::saveScreenshot(window.grab().toImage(), "about_page");
    // Takes the page out of the window so that the next case starts with an empty one. takeAt()
    // hands over the layout item, so both the widget and the item are deleted here.
    QLayoutItem* shown = window.layout()->takeAt(0);
    delete shown->widget();
    delete shown;
  }
}

TEST_F(AboutPageTest, EveryLinkOpensItsAddress) {
  AboutTile* tile = openAbout();
  ASSERT_EQ(tile->contactButtons().size(), 4);
  // Buttons are tapped in list order, which is what lets the opened addresses be compared as one
  // sequence.
  for (ButtonBase* button : tile->contactButtons()) button->simulateTap();
  ASSERT_EQ(tile->legalButtons().size(), 3);
  // Only the first two legal buttons open an address; the third pushes a route and has its own
  // test.
  tile->legalButtons()[0]->simulateTap();
  tile->legalButtons()[1]->simulateTap();
  settle();
  EXPECT_EQ(opened, (std::vector<QUrl>{
                        QUrl("mailto:hello@example.com"), QUrl("https://chat.example/invite"),
                        QUrl("https://sky.example/meridale"), QUrl("https://x.example/meridale"),
                        QUrl("https://meridale.example/privacy-policy"),
                        QUrl("https://meridale.example/terms-and-conditions")}));
}

TEST_F(AboutPageTest, EmptyAddressesLeaveTheirLinksOut) {
  // The other links stay empty, so the author rows disappear as well as the contact and legal
  // buttons.
  AboutTile* tile = openAbout({.discord = "https://chat.example/invite"});
  ASSERT_EQ(tile->contactButtons().size(), 1);
  // Only the licences stay below the divider.
  ASSERT_EQ(tile->legalButtons().size(), 1);
  EXPECT_EQ(tile->contactCards().size(), 1);  // the maker, inert without a site
  // Clicks both the row and the card inside it, since each has its own handling of an empty
  // address.
  QTest::mouseClick(tile->personRows()[0], Qt::LeftButton);
  QTest::mouseClick(tile->contactCards()[0], Qt::LeftButton);
  EXPECT_TRUE(opened.empty());
}

TEST_F(AboutPageTest, ThePictureGrowsWithHoverAndPressAndOneTapOpensOnce) {
  AboutTile* tile = openAbout();
  ASSERT_EQ(tile->contactCards().size(), 3);
  // Index 0 is the maker, so this is the first author.
  ContactCard* author = tile->contactCards()[1];
  EXPECT_FALSE(author->picture().isNull());
  const QPoint centre = author->rect().center();
  // A point up and to the left of the card, in window coordinates, used to take the pointer off
  // it.
  const QPoint outside = author->mapTo(&window, QPoint(-40, -40));
  QTest::mouseMove(&window, outside);
  EXPECT_EQ(author->pictureScale(), 1.0);
  // Hovering counts as half a press: 1 + 0.5 / 8 = 1.0625, and the press below gives 1 + 1 / 8 =
  // 1.125.
  QTest::mouseMove(author, centre);
  EXPECT_EQ(author->pictureScale(), 1.0625);
  QTest::mousePress(author, Qt::LeftButton, {}, centre);
  EXPECT_EQ(author->pictureScale(), 1.125);
  QTest::mouseRelease(author, Qt::LeftButton, {}, centre);
  // The pointer is still over the card after the release, so the scale falls back to the hovered
  // value, not to 1.
  EXPECT_EQ(author->pictureScale(), 1.0625);
  QTest::mouseMove(&window, outside);
  EXPECT_EQ(author->pictureScale(), 1.0);
  // Card and row lead to the same address; a single entry shows that the click did not reach the
  // row too.
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://ada.example")});

  // A press that leaves the card before the release opens nothing.
  QTest::mousePress(author, Qt::LeftButton, {}, centre);
  // The point lies outside the 32 px card, so the release clears the pressed state but the count
  // stays at one.
  QTest::mouseRelease(author, Qt::LeftButton, {}, QPoint(-30, -30));
  EXPECT_FALSE(author->pressed());
  EXPECT_EQ(opened.size(), 1u);

  // The row's text opens the same site once.
  auto* name = tile->personRows()[1]->findChild<QLabel*>("personName");
  ASSERT_NE(name, nullptr);
  QTest::mouseClick(name, Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://ada.example"), QUrl("https://ada.example")}));
}

TEST_F(AboutPageTest, TheLicencesOpenUnderAboutAndGiveTheTitleBack) {
  Router appRouter(appRouterConfig("/settings/about", [] { return test::onboardedUser(); }));
  // The tile's licences button looks for its router from the tile upwards, so it is provided on
  // the window before the page opens.
  AncestorLookup::provide(&window, &appRouter);
  QSignalSpy titles(&SystemTitleStream::instance(), &SystemTitleStream::titleSent);
  AboutTile* tile = openAbout();
  // The licences button comes last whether or not the other legal buttons are shown.
  tile->legalButtons().back()->simulateTap();
  settle();
  EXPECT_EQ(appRouter.currentLocation(), "/settings/about/licenses");
  // Drops the titles sent while opening, so that what is left was sent by the pop.
  titles.clear();
  appRouter.pop();
  settle();
  ASSERT_FALSE(titles.isEmpty());
  // Several titles may be sent on the way back; the last one is what stays visible.
  EXPECT_EQ(titles.back()[0].value<std::optional<QString>>(), QString("About"));
}

TEST_F(AboutPageTest, TheLicencePageListsTheShippedPackages) {
  // Reads the real resources of the build, so this also fails when an expected package is no
  // longer collected.
  const QList<ShippedLicense> shipped = shippedLicenses();
  QStringList names;
  for (const ShippedLicense& license : shipped) names.append(license.name);
  for (const char* expected : {"Qt 6 Base", "ICU", "SQLite", "Inter", "GeoNames"})
    EXPECT_TRUE(names.contains(expected)) << expected;
  const auto geonames = std::ranges::find(shipped, QString("GeoNames"), &ShippedLicense::name);
  ASSERT_NE(geonames, shipped.end());
  EXPECT_TRUE(geonames->text().contains("CC BY 4.0"));
  EXPECT_TRUE(geonames->text().contains("cities15000.txt"));

  auto* page = show(new VellLicensePage(*settingsBox, services(), shipped));
  settle();
  LicenseBrowser* browser = page->browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->versionLabel()->text(), "v1.2.3 (45)");
  EXPECT_EQ(browser->legaleseLabel()->text(), "Copyright © 2026 Tollgrove");
  ASSERT_EQ(browser->rows().size(), shipped.size());
  test::saveScreenshot(window.grab().toImage(), "licenses_list");

  // The names were taken from the same list in the same order, so the position of a name is also
  // its row.
  const int sqlite = int(names.indexOf("SQLite"));
  // Taps the row instead of calling openLicense(), which also checks the index the row captured.
  browser->rows()[sqlite]->well()->simulateTap();
  settle();
  EXPECT_TRUE(browser->showsLicense());
  EXPECT_EQ(browser->licenseTitle()->text(), "SQLite");
  // The common licence its copyright file points to follows in full.
  EXPECT_TRUE(browser->licenseText()->toPlainText().contains("GNU GENERAL PUBLIC LICENSE"));
  test::saveScreenshot(window.grab().toImage(), "licenses_detail");
  browser->showList();
  EXPECT_FALSE(browser->showsLicense());
}

TEST_F(AboutPageTest, TheLegaleseYearTakesTheLanguagesDigits) {
  // The locale is set before the page is made, so the notice is composed in Arabic from the start.
  scope->setLocale(test::locale("ar"));
  auto* page = show(new VellLicensePage(*settingsBox, services(), {}));
  ASSERT_NE(page->browser(), nullptr);
  // The escapes are the Arabic-Indic digits 2, 0, 2 and 6. An empty licence list is enough, as
  // only the header is checked.
  EXPECT_EQ(page->browser()->legaleseLabel()->text(),
            QString::fromUtf8("حقوق النشر © \u0662\u0660\u0662\u0666 Tollgrove"));
}

TEST(LicenseIndexTest, ReadsCompleteLinesOnly) {
  const QList<ShippedLicense> read =
      parseLicenseIndex("Qt\t6.4\tqt.txt\nbroken line\nNo version\t\tnv.txt\n\tx\ty.txt\n", ":/l");
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].resourcePath, ":/l/qt.txt");
  EXPECT_EQ(read[1].name, "No version");
  EXPECT_EQ(read[1].version, "");
}

TEST(AboutAuthorsTest, ReadsNamedEntries) {
  const QList<AboutAuthor> authors =
      AboutLinks::parseAuthors("Ada|https://p/a.png|https://a; |x|y;Bo");
  ASSERT_EQ(authors.size(), 2);
  EXPECT_EQ(authors[0].website, "https://a");
  EXPECT_EQ(authors[1].name, "Bo");
  EXPECT_EQ(authors[1].pictureUrl, "");
}

}  // namespace
}  // namespace meridale::settings_test
