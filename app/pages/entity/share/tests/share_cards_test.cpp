/*
 * Checks that passport cards render to PNG, that copy and share calls deliver the right pictures
 * and texts, and that cards and sheets follow time, language and focus. The fixture gives its
 * window the theme, animation clock, time store and share service that the widgets look up through
 * their ancestors. A test runs a call to its end with runTask, or starts it detached when a dialog
 * must be handled meanwhile. Animations and the wall clock are moved by hand, so expected heights
 * and durations are exact. Results are read from the clipboard, the recorded requests and the
 * analytics sink.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/pages/entity/share/bulk_entity_tag_passport_card.h"
#include "app/pages/entity/share/entity_passport_card.h"
#include "app/pages/entity/share/entity_passport_utils.h"
#include "app/pages/entity/share/passport_tiles.h"
#include "app/pages/entity/share/share_sheet_service.h"
#include "app/pages/entity/share/share_sheets.h"
#include "app/pages/entity/share/tests/share_fixtures.h"
#include "app/pages/entity/share/widget_renderer.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/button_base.h"
#include "app/ui/elements/focus_ring.h"
#include <QDialog>
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/auth/embedded_auth.h"
#include "platform/share/share_service.h"
#include "tests/support/qt_message_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/zone_name_cases.h"

namespace meridale {
namespace {

// Keeps every request instead of showing a sheet.
class RecordingShareService : public ShareService {
 public:
  // Finishes without suspending, so the request is in the list as soon as the sharing call is done
  // and no sheet has to be dismissed.
  QCoro::Task<> share(ShareRequest request, QObject*) override {
    requests.push_back(std::move(request));
    co_return;
  }
  std::vector<ShareRequest> requests;
};

// A window with theme, language, animation clock and a store for a user in Berlin; the share
// service records, the statistics go to an in-memory sink.
class ShareCardsTest : public ::testing::Test, public share_test::ShareTestBase {
 protected:
  // The base classes and members are complete before this body runs, so the wall clock is already
  // pinned, the zones are loaded and the settings box is open. What is provided by address belongs
  // to the fixture.
  ShareCardsTest() {
    test::runTask(StatService::init(
        auth, {.analytics = analytics, .packageInfo = [] { return PackageInfo{}; }}));
    window.resize(460, 900);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
    AncestorLookup::provide(&window, &theme);
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &store);
    AncestorLookup::provide(&window, &shares);
    new LocalizationScope(&window, AppLocale(u"en"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignTop);
    // Both callbacks read the fixture's members when they are called. A test can also replace one
    // before it starts a share, as the failed rendering does.
    environment = {.settings = &box,
                   .user = [this] { return std::optional<Entity>(me); },
                   .account = [this] { return std::optional<Account>(account); }};
  }
  // A destructor's body runs before the members are destroyed, so the global statistics service is
  // disposed while auth and analytics still exist.
  ~ShareCardsTest() override { StatService::dispose(); }

  void show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }
  void settle() {
    // Events can mark observers, observers can start animations and animations can post new
    // events, so one pass may not be enough. Three rounds move the animation clock 1800 ms in all;
    // the wall clock stays where it is.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      WidgetObserver::flushAll();
      clock.advance(600);
    }
    QCoreApplication::processEvents();
  }
  std::vector<std::string> sharedContentTypes() const {
    std::vector<std::string> types;
    for (const AnalyticsEvent& e : analytics->events())
      if (e.name == "share") types.push_back(e.params.value("content_type", std::string()));
    return types;
  }
  // Null when the window has no entry. With several it is the first one found, so tests close one
  // dialog before they open another.
  QWidget* openModal() const { return window.findChild<ModalEntry*>(); }
  // Presses "Dismiss" of the open dialog and lets it leave.
  void dismiss() {
    auto* entry = window.findChild<ModalEntry*>();
    ASSERT_TRUE(entry);
    entry->close();
    settle();
    // processEvents does not run deferred deletions posted at its own loop level, so they are sent
    // by hand. Otherwise the next findChild could still find the closed entry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QTemporaryDir authDir{test::tempRoot() + "/share-auth-XXXXXX"};
  EmbeddedAuth auth{{.serverFolder = authDir.path() + "/cloud",
                     .sessionPath = authDir.path() + "/session.json",
                     .signingKey = "test-key",
                     .passwordIterations = 1000}};
  std::shared_ptr<EmbeddedAnalytics> analytics = std::make_shared<EmbeddedAnalytics>();
  Entity me = share_test::person("me", share_test::berlin(), "Me");
  Entity anna = share_test::person("anna1", share_test::berlin(), "Anna");
  Account account{"me", "Me", std::nullopt, false, false, {"anna1"}, {}, {{"anna1", {"work"}}}};
  ThemeProvider theme{getDarkTheme(0)};
  ManualAnimationClock clock;
  TimeControlsStore store{TimeControlsInitialState{me.location()}};
  RecordingShareService shares;
  // Declared after the theme, clock, store and share service, and so destroyed before them: no
  // child widget outlives an object it looks up.
  QWidget window;
  ShareEnvironment environment;
};

// Makes m0, m1 and so on, with a different place and name for each. The two tables have five
// entries, so count must lie between 0 and 5.
std::vector<Entity> membersIn(int count) {
  const LocationModelPtr places[] = {
      share_test::tokyo(), share_test::berlin(), share_test::offsetOf("EST", "UTC-05:00", -300),
      share_test::zoneOnly("America/Los_Angeles"), share_test::zoneOnly("Asia/Kolkata")};
  const char* names[] = {"Kai", "Lena", "Ben", "Sam", "Ravi"};
  std::vector<Entity> members;
  for (int i = 0; i < count; ++i)
    members.push_back(share_test::person("m" + std::to_string(i), places[i], names[i]));
  return members;
}

TEST_F(ShareCardsTest, ACardRendersOffScreenIntoA1024WidePng) {
  show();
  // The same card laid out 460 wide in the window gives the height to expect.
  auto* shown =
      new EntityPassportCard(anna, {.showDetails = true, .store = &store}, environment, &window);
  window.layout()->addWidget(shown);
  settle();
  // The window is 460 wide with no margins, so the card gets the same width as in the off-screen
  // layout and the heights can be compared. Read after settle, which lays the card out.
  const int cardHeight = shown->height();
  ASSERT_GT(cardHeight, 200);

  const std::function<QWidget*(QWidget*)> build = [this](QWidget* parent) -> QWidget* {
    return new EntityPassportCard(anna, {.showDetails = true}, environment, parent);
  };
  const RenderedImage image = test::runTask(WidgetRenderer::createImageFromWidget(build, &window));
  ASSERT_TRUE(image.bytes);
  QImage png;
  ASSERT_TRUE(png.loadFromData(*image.bytes, "PNG"));
  EXPECT_EQ(png.width(), 1024);
  // The scale is 1024 / 460, about 2.226, and the height is rounded to a whole pixel: a card 300
  // high gives 667.8, so 668.
  EXPECT_EQ(png.height(), qRound(cardHeight * 1024.0 / 460));
  EXPECT_EQ(image.size, png.size());
  // Compressed: a card of sky and text is a small part of its raw pixels.
  EXPECT_LT(image.bytes->size(), png.width() * png.height() * 3 / 8);
  // The sky is painted: the middle of the card is not transparent.
  EXPECT_EQ(qAlpha(png.pixel(512, png.height() / 2)), 255);
  test::saveScreenshot(png, "share_entity_card_image");
}

TEST_F(ShareCardsTest, AViewThatThrowsGivesNothingAndSaysWhy) {
  // Installed before the rendering, because the renderer catches the exception and leaves two
  // debug messages: one with the exception's text, one with the stack trace.
  auto capture = std::make_unique<test::QtMessageCapture>();
  const std::function<QWidget*(QWidget*)> build = [](QWidget*) -> QWidget* {
    throw std::runtime_error("no card today");
  };
  const RenderedImage image = test::runTask(WidgetRenderer::createImageFromWidget(build, &window));
  const QStringList messages = capture->take();
  capture.reset();
  EXPECT_FALSE(image.bytes);
  EXPECT_FALSE(image.size);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0], "Error: no card today");
  EXPECT_TRUE(messages[1].startsWith("Stack Trace: "));
}

TEST_F(ShareCardsTest, AFailedRenderingShowsTheErrorDialogAndRecordsNothing) {
  show();
  environment.user = []() -> std::optional<Entity> { throw std::runtime_error("signed out"); };
  // Detached, so that the test keeps control while the error dialog is open, can look at it and
  // then dismiss it.
  startDetached(EntityPassportUtils::onShareCardImage(&window, anna, true, environment));
  settle();
  ASSERT_TRUE(openModal());
  EXPECT_TRUE(window.findChild<QWidget*>("shareCardError"));
  EXPECT_TRUE(sharedContentTypes().empty());
  dismiss();
}

TEST_F(ShareCardsTest, CopiesGoToTheClipboardWithTheirConfirmation) {
  show();
  // The flag `true` sends the result to the clipboard; with `false` the same calls reach the share
  // service, as the next test shows.
  test::runTask(EntityPassportUtils::onShareCardImage(&window, anna, true, environment));
  const QMimeData* item = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(item && item->hasFormat("image/png"));
  EXPECT_EQ(qvariant_cast<QImage>(item->imageData()).width(), 1024);
  EXPECT_TRUE(window.findChild<SnackBar*>());

  test::runTask(EntityPassportUtils::onShareText(&window, anna, true, environment));
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            EntityPassportUtils::constructEntityShareMessage(anna, settings));

  // The group's image copy waits on a dialog that shows the picture at 128 by 128.
  bool done = false;
  // The captures live in this lambda object, not in the coroutine's frame. It is a named local so
  // that it outlasts the coroutine, which stays suspended while the dialog is open.
  const auto copyGroup = [&]() -> QCoro::Task<> {
    // Named first: g++ 12 cannot hold braced temporaries across a co_await.
    std::vector<std::string> tags{"work"};
    std::vector<Entity> members{anna};
    QCoro::Task<> copying = EntityPassportUtils::onShareBulkTagCardImage(
        &window, std::move(tags), std::move(members), true, environment);
    co_await std::move(copying);
    done = true;
  };
  startDetached(copyGroup());
  // Rendering, copying and opening the dialog take no fixed number of event rounds. Twenty are the
  // limit, so a dialog that does not come ends in the ASSERT below and not in a hang.
  for (int i = 0; i < 20 && !window.findChild<QWidget*>("copiedImage"); ++i) settle();
  QWidget* preview = window.findChild<QWidget*>("copiedImage");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->size(), QSize(128, 128));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
  // The picture is already on the clipboard while the call still waits: copying comes before the
  // dialog, and the call returns after it is dismissed.
  EXPECT_FALSE(done);
  dismiss();
  settle();
  EXPECT_TRUE(done);
  EXPECT_EQ(sharedContentTypes(),
            (std::vector<std::string>{"entity_card_image", "entity_text", "bulk_tag_card_image"}));
}

TEST_F(ShareCardsTest, SharesCarryTextSubjectAndNamedPng) {
  show();
  test::runTask(EntityPassportUtils::onShareCardImage(&window, anna, false, environment));
  test::runTask(EntityPassportUtils::onShareText(&window, anna, false, environment));
  // One tag and two tags are both tried, as the subject differs: a single tag is named, two become
  // "Multiple Tags". The file name lists both tags, joined by an underscore.
  test::runTask(
      EntityPassportUtils::onShareBulkTagCardImage(&window, {"work"}, {anna}, false, environment));
  test::runTask(EntityPassportUtils::onShareBulkTagCardImage(&window, {"work", "family"}, {anna},
                                                             false, environment));
  test::runTask(EntityPassportUtils::onShareBulkTagEntityText(&window, account, {"work", "family"},
                                                              {anna}, false, environment));
  ASSERT_EQ(shares.requests.size(), 5u);
  const QString message = EntityPassportUtils::constructEntityShareMessage(anna, settings);
  const ShareRequest& card = shares.requests[0];
  EXPECT_EQ(card.text, message);
  EXPECT_EQ(card.subject, "Anna's current time from Meridale:");
  ASSERT_EQ(card.files.size(), 1u);
  EXPECT_EQ(card.files[0].mimeType, "image/png");
  // Built from the entity's id and not its name, then the pinned moment in UTC: 09:30:44.123,
  // written with six fraction digits. Berlin's 10:30 does not appear.
  EXPECT_EQ(card.files[0].name, "meridale_anna1_20261214T093044.123000.png");
  EXPECT_TRUE(QImage::fromData(card.files[0].bytes, "PNG").width() == 1024);

  EXPECT_EQ(shares.requests[1].text, message);
  EXPECT_TRUE(shares.requests[1].files.empty());
  EXPECT_EQ(shares.requests[2].subject, "work's current time from Meridale:");
  EXPECT_TRUE(shares.requests[2].text.isEmpty());
  EXPECT_EQ(shares.requests[2].files[0].name, "meridale_work_20261214T093044.123000.png");
  EXPECT_EQ(shares.requests[3].subject, "Multiple Tags's current time from Meridale:");
  EXPECT_EQ(shares.requests[3].files[0].name, "meridale_work_family_20261214T093044.123000.png");
  EXPECT_EQ(shares.requests[4].subject, "#work, #family on Meridale:");
  EXPECT_EQ(sharedContentTypes(),
            (std::vector<std::string>{"entity_card_image", "entity_text", "bulk_tag_card_image",
                                      "bulk_tag_card_image", "bulk_tag_entity_text"}));
  const auto& first = analytics->events().front().params;
  EXPECT_EQ(first.value("item_id", std::string()), "anna1");
  EXPECT_EQ(first.value("method", std::string()), "share");
}

TEST_F(ShareCardsTest, TheImageOfACustomMomentSharesTheTextOfThatMoment) {
  show();
  // Nine hours after 10:30:44 in Berlin is 19:30:44 on the same day, which the message must show
  // as 7:30 PM.
  const std::int64_t evening = share_test::kPinnedMs + 9 * 3'600'000;
  store.setCustomDateTime(ZonedMoment{evening, me.location()}, anna);
  test::runTask(EntityPassportUtils::onShareCardImage(&window, anna, false, environment, &store));
  ASSERT_EQ(shares.requests.size(), 1u);
  EXPECT_EQ(shares.requests[0].text,
            EntityPassportUtils::constructEntityShareMessage(anna, settings, evening));
  EXPECT_TRUE(shares.requests[0].text.contains("\n7:30 PM - Dec 14, 2026\n"));
}

TEST_F(ShareCardsTest, PassportCardRowsFollowTheLocationsEvents) {
  show();
  auto* withEvents =
      new EntityPassportCard(anna, {.showDetails = true, .store = &store}, environment, &window);
  auto* without = new EntityPassportCard(
      share_test::person("ben", share_test::offsetOf("EST", "UTC-05:00", -300), "Ben"),
      {.showDetails = true, .rounded = true, .store = &store}, environment, &window);
  window.layout()->addWidget(withEvents);
  window.layout()->addWidget(without);
  settle();
  ASSERT_EQ(withEvents->eventTiles().size(), 4);
  EXPECT_FALSE(without->entityCard()->header()->showsBadge()) << "the sharer's own difference";
  // Midnight at 10:30:44 in Berlin.
  EXPECT_EQ(withEvents->eventTiles()[0]->timeText(), "12:00 AM");
  // Midnight lies 10 h 30 min 44 s back, and the seconds are not shown.
  EXPECT_EQ(withEvents->eventTiles()[0]->lastText(), "Last: 10 hrs, 30 mins ago");
  EXPECT_EQ(withEvents->eventTiles()[0]->nextText(), "Next: 13 hrs, 29 mins from now");
  // An entity with just a UTC offset gets a single row where Berlin gets four.
  EXPECT_EQ(without->eventTiles().size(), 1);
  EXPECT_TRUE(without->findChild<EntityPassportBrandingTile*>());
  EXPECT_EQ(without->findChild<EntityPassportBrandingTile*>()->logo().size(), QSize(128, 128));

  // A custom moment moves the sky and the entity card, not the event rows.
  store.setCustomDateTime(ZonedMoment{share_test::kPinnedMs + 9 * 3'600'000, me.location()}, anna);
  settle();
  ASSERT_TRUE(withEvents->sky()->params().time);
  EXPECT_EQ(withEvents->sky()->params().time->toMSecsSinceEpoch(),
            share_test::kPinnedMs + 9 * 3'600'000);
  EXPECT_EQ(withEvents->eventTiles()[0]->lastText(), "Last: 10 hrs, 30 mins ago");
  test::saveScreenshot(window.grab().toImage(), "share_passport_cards");

  // The present moves on while the sheet stays open, and the rows with it.
  time->advanceBy(2 * 60'000);
  // Gives the open card the chance to take in the new time. 10:30:44 plus two minutes makes 10 h
  // 32 min since midnight, although the store still holds the custom moment.
  settle();
  EXPECT_EQ(withEvents->eventTiles()[0]->lastText(), "Last: 10 hrs, 32 mins ago");
  EXPECT_EQ(withEvents->eventTiles()[0]->nextText(), "Next: 13 hrs, 28 mins from now");
}

// In Arabic the rows' durations are Arabic words in their plural forms, not English units.
TEST_F(ShareCardsTest, PassportCardRowsWriteTheirDurationsInTheLanguageShown) {
  // Set before the card is built. The settings box still says "en", so the card's words must come
  // from the window's scope.
  LocalizationScope::find(&window)->setLocale(AppLocale(u"ar"));
  show();
  auto* card =
      new EntityPassportCard(anna, {.showDetails = true, .store = &store}, environment, &window);
  window.layout()->addWidget(card);
  settle();
  // The expected texts cover two Arabic number forms: 10 takes the plural word for hours, while
  // 13, 29 and 30 take a singular form. The digits are Arabic too.
  ASSERT_EQ(card->eventTiles().size(), 4);
  // Midnight at 10:30:44 in Berlin.
  EXPECT_EQ(card->eventTiles()[0]->lastText(), QString::fromUtf8("الأخير: قبل ١٠ ساعات و٣٠ دقيقةً"));
  EXPECT_EQ(card->eventTiles()[0]->nextText(), QString::fromUtf8("التالي: بعد ١٣ ساعةً و٢٩ دقيقةً"));
}

// The card names the product's address only where one is configured.
TEST_F(ShareCardsTest, TheBrandingTileShowsOnlyAConfiguredAddress) {
  for (const QByteArray& product : {QByteArray(), QByteArray("web.example")}) {
    SCOPED_TRACE(product.toStdString());
    const test::ScopedEnvironment address("MERIDALE_PRODUCT_URL", product);
    // Built after the variable is set and destroyed before it is restored, since locals go in
    // reverse order. The label is looked for straight after construction.
    const EntityPassportBrandingTile tile;
    const auto* label = tile.findChild<QLabel*>("brandAddress");
    if (product.isEmpty()) {
      EXPECT_FALSE(label);
    } else {
      ASSERT_TRUE(label);
      EXPECT_EQ(label->text(), "web.example");
    }
  }
}

// The logo leads the row in either direction and nothing is written over it.
TEST_F(ShareCardsTest, TheBrandingLogoSitsAtTheStartClearOfTheTexts) {
  const test::ScopedEnvironment address("MERIDALE_PRODUCT_URL", "web.example");
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(int(direction));
    auto* tile = new EntityPassportBrandingTile(&window);
    tile->setLayoutDirection(direction);
    tile->resize(300, 40);
    // The tile is in no layout and is not shown, so its own layout is run by hand; without this
    // the labels' geometry could still be unset when it is checked.
    tile->layout()->activate();
    QImage image(tile->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the tile's own background, so the image stays transparent
    // wherever no child paints and opaque pixels can be counted as the logo.
    tile->render(&image, {}, {}, QWidget::DrawChildren);
    const bool rtl = direction == Qt::RightToLeft;
    // The logo's square, 24 wide, 8 in from the start edge.
    const QRect start(rtl ? tile->width() - 32 : 8, 8, 24, 24);
    // QRect's bottom and right are inclusive, hence <= in both loops. The columns are 8 to 31 from
    // left to right, and 268 to 291 in the mirrored tile, 300 wide. More than 288 of the 576
    // pixels must be nearly opaque.
    int opaque = 0;
    for (int y = start.top(); y <= start.bottom(); ++y)
      for (int x = start.left(); x <= start.right(); ++x) opaque += qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(opaque, 24 * 24 / 2) << "the logo is drawn at the start";
    for (const char* name : {"brandName", "brandAddress"}) {
      const auto* label = tile->findChild<QLabel*>(name);
      ASSERT_TRUE(label);
      EXPECT_FALSE(label->geometry().intersects(start)) << name;
    }
    if (rtl) test::saveScreenshot(image, "share_branding_rtl");
    delete tile;
  }
}

TEST_F(ShareCardsTest, GroupCardsShowMiniCardsForFiveOrFewer) {
  show();
  // The user from the environment is added to the members. Four members make five people, the most
  // that get mini cards; five members make six people and no mini cards. The slider has one time
  // per person either way.
  const struct {
    int members;
    int miniCards;
  } cases[] = {{2, 3}, {4, 5}, {5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    BulkEntityTagPassportCard card({"work", "family"}, membersIn(c.members), environment, &window);
    EXPECT_EQ(card.miniCards().size(), c.miniCards);
    EXPECT_EQ(card.info().sortedEntities.size(), c.members + 1);
    EXPECT_EQ(card.slider()->params().fixedTimes.size(), std::size_t(c.members + 1));
    EXPECT_EQ(card.slider()->height(), 72);
  }
}

TEST_F(ShareCardsTest, AMemberWhoseZoneDoesNotResolveSharesNoTime) {
  show();
  for (const test::ZoneNameCase& c : test::zoneNameCases()) {
    SCOPED_TRACE(c.label);
    const Entity odd = share_test::person(
        "odd", std::make_shared<GeoNameModel>(9, "Elsewhere", "Nowhere", "XX", c.name, 40.7, -74.0),
        "Oda");
    auto* card =
        new EntityPassportCard(odd, {.showDetails = true, .store = &store}, environment, &window);
    window.layout()->addWidget(card);
    settle();
    EXPECT_EQ(card->eventTiles().isEmpty(), !c.known);
    EXPECT_EQ(card->entityCard()->header()->unknownZoneText(), c.known ? "" : "Unknown time zone");
    EXPECT_TRUE(card->findChild<EntityPassportBrandingTile*>());
    delete card;

    std::vector<Entity> members = membersIn(2);
    members.push_back(odd);
    BulkEntityTagPassportCard group({"work"}, members, environment, &window);
    // Two members, the user and Oda make four; with an unresolved zone Oda is left out of the
    // sorted people.
    EXPECT_EQ(group.info().sortedEntities.size(), c.known ? 4 : 3);
    const Account account("u1", "Me", std::nullopt, false, false, {"m0", "m1", "odd"}, {}, {});
    const QString message = EntityPassportUtils::constructBulkTagEntityShareMessage(
        account, {"work"}, members, me, SettingsBox(*environment.settings));
    // The text differs from the card here: Oda keeps her line either way, with a note in place of
    // the time.
    EXPECT_EQ(message.contains("Oda - "), true);
    EXPECT_EQ(message.contains("\tUnknown time zone\n"), !c.known);
  }
}

TEST_F(ShareCardsTest, GroupCardFollowsItsContentsHeightOverTime) {
  show();
  BulkEntityTagPassportCard card({"work"}, membersIn(2), environment, &window);
  card.show();
  const int before = card.sizeHint().height();
  EntityPassportCard* first = card.miniCards().front();
  const int removed = first->sizeHint().height();
  first->hide();
  // The request climbs one level per round of posted events.
  for (int round = 0; round < 5; ++round)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // The animation clock has not moved yet, so the size hint still gives the old height. Half the
  // duration puts it strictly between the two; another full duration goes past the end, where it
  // must stop exactly.
  EXPECT_EQ(card.sizeHint().height(), before);
  clock.advance(BulkEntityTagPassportCard::kResizeMs / 2);
  EXPECT_LT(card.sizeHint().height(), before);
  EXPECT_GT(card.sizeHint().height(), before - removed);
  clock.advance(BulkEntityTagPassportCard::kResizeMs);
  EXPECT_EQ(card.sizeHint().height(), before - removed);
}

TEST_F(ShareCardsTest, GroupCardScreenshots) {
  show();
  for (int members : {2, 5}) {
    const std::function<QWidget*(QWidget*)> build = [&](QWidget* parent) -> QWidget* {
      return new BulkEntityTagPassportCard({"work", "family"}, membersIn(members), environment,
                                           parent);
    };
    const RenderedImage image =
        test::runTask(WidgetRenderer::createImageFromWidget(build, &window));
    ASSERT_TRUE(image.bytes);
    test::saveScreenshot(QImage::fromData(*image.bytes, "PNG"),
                         QString("share_group_card_%1").arg(members + 1));
  }
}

TEST_F(ShareCardsTest, SheetsShowTheirCardAndActions) {
  show();
  startDetached(ShareEntitySheet::show(&window, anna, environment));
  settle();
  auto* sheet = window.findChild<ShareEntitySheet*>();
  ASSERT_TRUE(sheet);
  // The same object, not just an equal state: the sheet's card must use the window's store, so
  // that it follows a moment chosen there.
  EXPECT_EQ(&sheet->card()->store(), &store);
  for (const char* name : {"copyImage", "copyText", "shareImage", "shareText", "close"})
    EXPECT_TRUE(sheet->button(name)) << name;
  test::saveScreenshot(window.grab().toImage(), "share_entity_sheet");
  dynamic_cast<ButtonBase*>(sheet->button("shareText"))->simulateTap();
  settle();
  ASSERT_EQ(shares.requests.size(), 1u);
  EXPECT_TRUE(window.findChild<ShareEntitySheet*>()) << "no action closes the sheet";
  dismiss();

  startDetached(
      ShareBulkEntityTagSheet::show(&window, {"work", "family"}, membersIn(2), environment));
  settle();
  auto* group = window.findChild<ShareBulkEntityTagSheet*>();
  ASSERT_TRUE(group);
  test::saveScreenshot(window.grab().toImage(), "share_group_sheet");
  dynamic_cast<ButtonBase*>(group->button("shareText"))->simulateTap();
  settle();
  ASSERT_EQ(shares.requests.size(), 2u);
  EXPECT_TRUE(shares.requests[1].text.startsWith("#work, #family on Meridale:\n"));
  dismiss();
}

// Needs no window, since the path comes from a static function. A time stamp at the end becomes a
// readable date, with the fraction dropped and the hour kept: 20260115T184003.160000 turns into
// 2026-01-15_18-40-03. A name without a stamp stays as it is.
TEST(InAppShareSaveTest, TheDialogStartsInPicturesWithAReadableName) {
  QTemporaryDir pictures;
  EXPECT_EQ(InAppShareService::suggestedSavePath("meridale_anna1_20260115T184003.160000.png",
                                                 pictures.path()),
            pictures.path() + "/meridale_anna1_2026-01-15_18-40-03.png");
  EXPECT_EQ(InAppShareService::suggestedSavePath("meridale_a_1.png", pictures.path()),
            pictures.path() + "/meridale_a_1.png");
  // A Pictures folder that is not there: home, never the working folder.
  EXPECT_EQ(QFileInfo(InAppShareService::suggestedSavePath("x.png", "/nonexistent/pictures"))
                .absolutePath(),
            QDir::homePath());
}

TEST_F(ShareCardsTest, TheInAppSheetCopiesAndSavesWhatIsShared) {
  show();
  QByteArray png;
  {
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  const QString target = authDir.path() + "/saved.png";
  QString suggested;
  // Takes the place of the save dialog: notes the suggested name and answers with a path at once.
  // `suggested` and `target` are captured by reference and declared first, so they outlive the
  // service.
  InAppShareService inApp([&](QWidget*, QString name) -> QCoro::Task<std::optional<QString>> {
    suggested = name;
    co_return target;
  });
  const ShareRequest request{.text = "hello",
                             .subject = "Anna's current time from Meridale:",
                             .files = {{png, "meridale_a_1.png", "image/png"}}};
  // Opens the sheet anew for each action, since the one before has closed it. Deferred deletions
  // are sent before the last check, or the closed sheet could still be found.
  const auto press = [&](const char* name) {
    startDetached(inApp.share(request, &window));
    settle();
    auto* button = dynamic_cast<ButtonBase*>(window.findChild<QAbstractButton*>(name));
    ASSERT_TRUE(button) << name;
    button->simulateTap();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.findChild<QWidget*>("inAppShareSheet")) << "each action closes the sheet";
  };
  press("copyText");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  press("copyImage");
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/png"), png);
  press("saveImage");
  EXPECT_EQ(suggested, "meridale_a_1.png");
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), png);
}


TEST_F(ShareCardsTest, TheSheetTheFocusComesBackToAfterTheSaveDialogHasNoOutline) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    theme.setTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Filled inside the save callback, which runs when the button is tapped, after `sheet` is set
    // below. Both are declared ahead of the service because its callback refers to them.
    QImage before;
    QPointer<QWidget> sheet;
    // The save dialog is a window of its own; the keys typed there put the focus ring on.
    InAppShareService inApp([&](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
      before = window.grab().toImage();
      QDialog dialog;
      dialog.show();
      dialog.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
      QTest::keyClick(&dialog, Qt::Key_A);
      dialog.hide();
      // Back in the app's window, the focus returns where it was.
      window.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
      // The sheet may have the focus, but the ring must not have it as its target. The QPointer is
      // checked first, because it turns null if the sheet is destroyed while the nested event
      // loops run.
      EXPECT_FALSE(sheet && FocusRing::instance().target() == sheet.data());
      const QImage after = window.grab().toImage();
      test::saveScreenshot(after, QStringLiteral("share_sheet_after_save_dialog_%1")
                                      .arg(dark ? "dark" : "light"));
      EXPECT_EQ(after, before) << "nothing drawn round the sheet";
      EXPECT_EQ(QApplication::focusWidget(), sheet.data()) << "Escape still closes it";
      co_return std::nullopt;
    });
    const ShareRequest request{.text = "hello",
                               .files = {{QByteArray("x"), "a.png", "image/png"}}};
    startDetached(inApp.share(request, &window));
    settle();
    sheet = window.findChild<ModalEntry*>();
    ASSERT_TRUE(sheet);
    auto* button = dynamic_cast<ButtonBase*>(window.findChild<QAbstractButton*>("saveImage"));
    ASSERT_TRUE(button);
    button->simulateTap();
    settle();
    // Removes the closed sheet before the other theme's round, in which findChild must find the
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace meridale
