/*
 * Drives the entity details page through real routes and checks what the user would see, what is
 * stored and what gets recorded. Each test opens a route with the fixture's open(), acts through
 * synthetic mouse input or a direct store change, calls settle(), and then reads the page, router,
 * store and counters. The order matters: checks placed before settle() could see the state from
 * before the action. The fixture's store, documents, router, theme and analytics are shared by the
 * helpers and the page, so a test that prepares one of them does so before the step that depends
 * on it. The screenshot tests at the end save images and also check pixels and geometry.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollArea>

#include "app/pages/entity/details/tests/details_page_fixture.h"
#include "app/pages/entity/details/tiles/entity_detail_tiles.h"
#include "app/pages/entity/details/tiles/entity_info_tile.h"
#include "app/pages/entity/details/tiles/entity_sun_events_tile.h"
#include "app/pages/entity/share/entity_passport_card.h"
#include "app/pages/entity/share/entity_passport_utils.h"
#include "app/pages/entity/share/share_sheets.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/entity_card/entity_card_header.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/settings_tiles/entity_action_button.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sky/location_sky.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/time_controls/time_control_overlay.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/ui/update/alert_panel.h"
#include "tests/support/zone_name_cases.h"

namespace meridale {
namespace {

using namespace details_page_test;
using DetailsState = EntityDetailsPage::State;

// Takes either a well or a widget that contains one, in which case the first well findChild meets
// is clicked. The argument must not be null, because it is dereferenced when the cast yields
// nothing. A failed ASSERT here leaves only this helper, so the calling test carries on without a
// click.
void pressDetailsWell(QWidget* inside) {
  auto* well = qobject_cast<VellWell*>(inside) ? qobject_cast<VellWell*>(inside)
                                               : inside->findChild<VellWell*>();
  ASSERT_NE(well, nullptr);
  QTest::mouseClick(well, Qt::LeftButton, {}, well->rect().center());
}

// Sends the events straight to the slider, at half its height, so nothing lying over it can
// intercept them. The drag works from left to right only: with toX below fromX the loop sends no
// move at all.
void dragDetailsSlider(QWidget* slider, double fromX, double toX) {
  const auto send = [slider](QEvent::Type type, double x, Qt::MouseButtons held) {
    const QPointF at(x, slider->height() / 2.0);
    QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &event);
  };
  // The press comes first and the release last, so that the moves between them arrive as one drag
  // with the left button held.
  send(QEvent::MouseButtonPress, fromX, Qt::LeftButton);
  // Steps of 4 pixels with both ends included: a drag from 100 to 196 sends 25 moves, one from 60
  // to 140 sends 21.
  for (double x = fromX; x <= toX; x += 4) send(QEvent::MouseMove, x, Qt::LeftButton);
  // The held buttons are empty here because Qt reports the state after the release, in which the
  // left button is no longer down.
  send(QEvent::MouseButtonRelease, toX, {});
}

// Adds readers that reduce the page to comparable values, and the first step of the delete flow.
// The readers look widgets up afresh on each call, so they stay valid after the page rebuilds its
// content.
class EntityDetailsPageTest : public DetailsPageTest {
 protected:
  QString appBarTitle() const {
    auto* bar = page()->findChild<AdaptiveAppBar*>();
    // Without an app bar the title is a null string, which fails a comparison with a real title
    // instead of crashing.
    return bar ? bar->options().title : QString();
  }
  QStringList offeredActions() const {
    QStringList names;
    // The probing order is fixed, so the expected lists must name the actions as share, edit,
    // delete whatever their order on screen.
    for (const char* name : {"share", "edit", "delete"})
      if (content().action(name)) names << name;
    return names;
  }
  // The button of the open delete dialog with that text.
  QWidget* dialogButton(const QString& text) const {
    // Searched from the window, not the page. Null means that the dialog is closed or has no such
    // button, which the cancel test uses to see that the dialog has gone.
    auto* dialog = window.findChild<AlertPanel*>("entityDeleteDialog");
    return dialog ? dialog->findChild<VellTextButton*>(text) : nullptr;
  }
  // Returns with the confirmation dialog open and nothing deleted yet. The test chooses the button
  // to press next.
  void startDelete() {
    pressDetailsWell(content().action("delete"));
    settle();
  }
};

// Covers three outcomes in turn: a known id loads, an unknown id fails, and the failed page
// recovers once its document exists and retry is pressed.
TEST_F(EntityDetailsPageTest, TheRouteWithoutAnExtraLoadsAnUnknownIdFailsAndRetryLoadsAgain) {
  EntityDetailsPage& shown = open("/entity/a");
  EXPECT_EQ(shown.state(), DetailsState::shown);
  EXPECT_EQ(shown.entity()->id(), "a");
  EXPECT_EQ(shown.displayTitle(), "Cleo");

  EntityDetailsPage& ghost = open("/entity/ghost");
  ASSERT_EQ(ghost.state(), DetailsState::failed);
  ASSERT_NE(ghost.errorScreen(), nullptr);
  EXPECT_TRUE(ghost.errorScreen()->isVisible());
  // The document appears: the stream delivers it, the error view stays until a retry.
  runTask(documents.set("entities", "ghost",
                        detailsPerson("ghost", cleo.userLocation(), "Gus").toJson()));
  settle();
  EXPECT_EQ(ghost.state(), DetailsState::failed);
  // The entity has already arrived while the state is still failed, which proves that the delivery
  // alone does not dismiss the error view.
  ASSERT_TRUE(ghost.entity());
  pressDetailsWell(ghost.errorScreen()->retryButton());
  settle();
  EXPECT_EQ(ghost.state(), DetailsState::shown);
  EXPECT_EQ(ghost.displayTitle(), "Gus");
}

TEST_F(EntityDetailsPageTest, TheErrorViewGoesBackHome) {
  EntityDetailsPage& ghost = open("/entity/ghost");
  ASSERT_EQ(ghost.state(), DetailsState::failed);
  pressDetailsWell(ghost.errorScreen()->goBackButton());
  settle();
  EXPECT_EQ(router.currentLocation(), "/home");
}

// Opens both ids with and without isOwnEntity set. The account's own id gives a read-only page
// titled "Me" that offers only sharing, and a false flag on another id gains or loses nothing.
TEST_F(EntityDetailsPageTest, TheModeFollowsTheIdNotTheFlag) {
  const struct {
    const char* what;
    QString location;
    std::any extra;
    QString title;
    QStringList actions;
    bool readOnly;
    bool bottomPanel;
  } cases[] = {
      {"another entity", "/entity/a", {}, "Details", {"share", "edit", "delete"}, false, true},
      {"own id, with the flag",
       "/entity/u1",
       EntityPageArgs{.id = "u1", .entity = me, .isOwnEntity = true},
       "Me",
       {"share"},
       true,
       false},
      {"own id, without the flag", "/entity/u1", {}, "Me", {"share"}, true, false},
      {"another entity claiming the flag",
       "/entity/a",
       EntityPageArgs{.id = "a", .entity = cleo, .isOwnEntity = true},
       "Details",
       {"share", "edit", "delete"},
       false,
       true},
  };
  // The trace names the failing row, since the same expectations run for each case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EntityDetailsPage& shown = open(c.location, c.extra);
    ASSERT_EQ(shown.state(), DetailsState::shown);
    EXPECT_EQ(appBarTitle(), c.title);
    EXPECT_EQ(offeredActions(), c.actions);
    ASSERT_NE(content().coordinatesTile(), nullptr);
    EXPECT_EQ(content().coordinatesTile()->isReadOnly(), c.readOnly);
    EXPECT_EQ(content().bottomPanel() != nullptr, c.bottomPanel);
    // The own card and the overlay are examined only where a bottom panel is expected. The card
    // must carry the account's own entity u1, not the one being viewed.
    if (c.bottomPanel) {
      ASSERT_NE(content().myCard(), nullptr);
      EXPECT_EQ(content().myCard()->entity().id(), "u1");
      EXPECT_EQ(content().overlay()->objectName(), "details_page");
    }
  }
}

TEST_F(EntityDetailsPageTest, ShareOpensTheEntitysSheetUnderThePagesStore) {
  open("/entity/a");
  pressDetailsWell(content().action("share"));
  settle();
  auto* sheet = window.findChild<ShareEntitySheet*>();
  ASSERT_NE(sheet, nullptr);
  // Walking up from the sheet's card must reach the very store object of the page, compared by
  // address, so that a moment picked on the page is also the one the card shows.
  EXPECT_EQ(AncestorLookup::find<TimeControlsStore>(sheet->card()), &page()->provider()->store());
  // Closed before the fixture resets the wall clocks the sheet's cards follow.
  const QPointer<ShareEntitySheet> shown(sheet);
  ModalEntry::closeFrom(sheet, {});
  settle(1000);
  // Qt runs deleteLater() requests as posted events, so they are flushed here by hand. The
  // QPointer turns null only once the sheet has really been destroyed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull());
}

// Each row pairs an entity with the tiles its location allows: "z" has a zone but no location
// tile, and "n" has a location tile but no sun events. The tags tile is expected in all three
// cases, with an empty list where there are no tags.
TEST_F(EntityDetailsPageTest, TilesFollowTheLocationAndTheAccountsTags) {
  const struct {
    const char* id;
    bool locationTile;
    QString zoneRow;
    bool sunEvents;
    QStringList tags;
  } cases[] = {
      {"a", true, "Asia/Tokyo", true, {"work", "family"}},
      {"z", false, "America/New York", false, {}},
      {"n", true, "Europe/Oslo", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    open(QString("/entity/") + c.id);
    QWidget* box = content().infoBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findChild<EntityDetailsLocationTile*>() != nullptr, c.locationTile);
    EXPECT_EQ(box->findChild<EntitySunEventsTile*>() != nullptr, c.sunEvents);
    QStringList values;
    // Rows are picked by their label, because the box holds info tiles of other kinds too. The
    // joined values are printed when the expected zone is not among them.
    for (EntityInfoTile* row : box->findChildren<EntityInfoTile*>())
      if (row->labelText() == "Timezone") values << row->valueText();
    EXPECT_TRUE(values.contains(c.zoneRow)) << values.join(", ").toStdString();
    auto* tags = box->findChild<EntityDetailsTagsTile*>();
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->labelTexts(), c.tags);
  }
}

// For each spelling of a zone name, a resolvable one must show up as Asia/Tokyo, while any other
// must give the unknown-zone text and drop the offset, difference and sun tiles. No substitute
// zone may appear.
TEST_F(EntityDetailsPageTest, AZoneThatDoesNotResolveShowsNoTimeAndNoOtherZone) {
  for (const test::ZoneNameCase& c : test::zoneNameCases()) {
    SCOPED_TRACE(c.label);
    Entity odd = detailsPerson("a", detailsCity("Tokyo", c.name, 35.6895, 139.69171), "Cleo");
    QuerySnapshot snapshot;
    // The snapshot carries all three entities, with the odd one in place of the usual "a", so the
    // other two remain listed.
    for (const Entity* e : {&odd, &nia, &ola})
      snapshot.docs.push_back(
          {.collection = "entities", .id = e->id(), .exists = true, .data = e->toJson()});
    // The listener is called directly, and the document is then written as well, so the store's
    // list and the stored document agree before the page opens.
    runTask(store->_entitiesSubscriberListener(snapshot));
    runTask(documents.set("entities", "a", odd.toJson()));
    open("/entity/a");
    settle(61'000);
    QWidget* box = content().infoBox();
    ASSERT_NE(box, nullptr);
    QStringList zoneRows;
    for (EntityInfoTile* row : box->findChildren<EntityInfoTile*>())
      if (row->labelText() == "Timezone") zoneRows << row->valueText();
    // Comparing the whole list also demands exactly one timezone row, so a second row with a
    // fallback zone would fail.
    EXPECT_EQ(zoneRows, QStringList{c.known ? "Asia/Tokyo" : "Unknown time zone"});
    EXPECT_EQ(box->findChild<EntityDetailsOffsetTile*>() != nullptr, c.known);
    EXPECT_EQ(box->findChild<EntityDetailsTimeDiffTile*>() != nullptr, c.known);
    EXPECT_EQ(box->findChild<EntitySunEventsTile*>() != nullptr, c.known);
    const EntityCardHeader& header = *content().card()->header();
    // The card header swaps the clock for the unknown-zone text: one of the two is present, never
    // both.
    EXPECT_EQ(header.clock() != nullptr, c.known);
    EXPECT_EQ(header.unknownZoneText(), c.known ? "" : "Unknown time zone");
    // The share card and message of the same entity.
    const QString message = EntityPassportUtils::constructEntityShareMessage(
        *page()->entity(), SettingsBox(*settings), kJanuaryNoon);
    // The share text follows the same rule. It is built for a fixed moment, kJanuaryNoon, so a
    // known zone gives the date Jan 15, 2026, and an unknown one must not mention that date.
    EXPECT_EQ(message.contains("Unknown time zone"), !c.known);
    EXPECT_EQ(message.contains("Jan 15, 2026"), c.known);
  }
}

TEST_F(EntityDetailsPageTest, CancellingTheDeleteDialogChangesNothing) {
  open("/entity/a");
  startDelete();
  ASSERT_NE(dialogButton("Cancel"), nullptr);
  pressDetailsWell(dialogButton("Cancel"));
  settle();
  // Looking the button up again shows that the dialog itself is gone, not merely that the page
  // stayed.
  EXPECT_EQ(dialogButton("Cancel"), nullptr);
  EXPECT_EQ(router.currentLocation(), "/entity/a");
  // The list is compared with its order, so a delete that was undone by adding the entity back at
  // the end would be noticed.
  EXPECT_EQ(idsOf(store->entities()), (std::vector<std::string>{"a", "z", "n"}));
  EXPECT_EQ(analytics->count("entity_deleted"), 0);
}

TEST_F(EntityDetailsPageTest, ConfirmingDeletesRecordsRefreshesAndGoesHome) {
  open("/entity/a");
  startDelete();
  QWidget* confirm = dialogButton("Delete");
  ASSERT_NE(confirm, nullptr);
  // The cast holds because dialogButton() searches for VellTextButton only. The background must be
  // the theme's error colour, which marks the action as destructive.
  EXPECT_EQ(static_cast<VellTextButton*>(confirm)->options().backgroundColor,
            theme.theme().colors.error);
  pressDetailsWell(confirm);
  // Keeps processing events until the route changes, for at most 5000 ms. The checks below need
  // the delete to have run its course.
  ASSERT_TRUE(QTest::qWaitFor([&] { return router.currentLocation() == "/home"; }, 5000));
  settle();
  // The document itself must be gone. The event, the usage counter and the widget refresh must
  // then each have happened exactly once.
  EXPECT_FALSE(runTask(documents.get("entities", "a")).exists);
  EXPECT_EQ(analytics->count("entity_deleted"), 1);
  EXPECT_EQ(usageCount(usage_events::kEntityDeleted), 1);
  EXPECT_EQ(widgetRefreshes, (std::vector<std::string>{"Entity deleted"}));
}

TEST_F(EntityDetailsPageTest, ARefusedDeleteStaysAndRecordsNothing) {
  open("/entity/a");
  // The refusal is set before the dialog opens, so the confirmed delete meets it.
  documents.refusePath("entities/a");
  startDelete();
  pressDetailsWell(dialogButton("Delete"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !log.messages().filter("Error deleting entity").isEmpty() ||
               idsOf(store->entities()).size() == 3;
      },
      5000));
  settle();
  // After a refusal the page stays on its route, and neither of the counters nor the widget
  // refresh may react, since those belong to a completed delete.
  EXPECT_EQ(router.currentLocation(), "/entity/a");
  EXPECT_EQ(analytics->count("entity_deleted"), 0);
  EXPECT_EQ(usageCount(usage_events::kEntityDeleted), 0);
  EXPECT_TRUE(widgetRefreshes.empty());
}

TEST_F(EntityDetailsPageTest, AnEntityDeletedElsewhereSendsThePageHome) {
  open("/entity/a");
  // The removal goes through the store and not through the page's dialog, so the page can learn of
  // it only from the changed data.
  ASSERT_TRUE(runTask(store->removeEntityIdFromAccount("a")));
  settle();
  EXPECT_EQ(router.currentLocation(), "/home");
}

// Both sliders write to the page's single store of moments. The other entity's slider is dragged
// first and the sky compared with the result, then the own slider moves the same moment on.
TEST_F(EntityDetailsPageTest, SlidersRecordTheirStatisticsAndMoveTheSkyWithTheMoment) {
  EntityDetailsPage& shown = open("/entity/a");
  EntityDetailsView& body = content();
  TimeControlsStore& moments = shown.provider()->store();

  dragDetailsSlider(body.card()->slider(), 100, 196);
  settle();
  EXPECT_EQ(analytics->count("other_slider_slid"), 1);
  EXPECT_EQ(usageCount(usage_events::kOtherSliderSlid), 1);
  ASSERT_TRUE(moments.isCustom());
  const std::int64_t picked = moments.customDateTime()->instantMs;
  EXPECT_NE(picked, kJanuaryNoon);
  const ZonePtr tokyo = cleo.location();
  // The fade strip has to match the lowest colour of the sky at the entity's place, computed for
  // the picked instant in Tokyo time.
  const QColor expected =
      LocationSky::skyGradientAt(*cleo.userLocation(), tokyo->at(picked)).bottom().toQColor();
  EXPECT_EQ(body.fadeStrip()->color(), expected);
  const QImage strip = body.fadeStrip()->grab().toImage();
  // Samples the top middle pixel of the drawn strip. Each channel may differ by 2, which leaves
  // room for rounding while painting.
  const QColor painted = strip.pixelColor(strip.width() / 2, 0);
  EXPECT_NEAR(painted.red(), expected.red(), 2);
  EXPECT_NEAR(painted.green(), expected.green(), 2);
  EXPECT_NEAR(painted.blue(), expected.blue(), 2);
  ASSERT_TRUE(body.sky()->params().time);
  // The sky receives the same instant to the millisecond, so strip and sky cannot drift apart.
  EXPECT_EQ(body.sky()->params().time->toMSecsSinceEpoch(), picked);

  dragDetailsSlider(body.myCard()->slider(), 60, 140);
  settle();
  EXPECT_EQ(analytics->count("my_slider_slid"), 1);
  EXPECT_EQ(usageCount(usage_events::kSliderSlid), 1);
  // Dragging the own card changes the shared moment again, and it is counted under its own event
  // names, apart from the other slider's.
  EXPECT_NE(moments.customDateTime()->instantMs, picked);
}

TEST_F(EntityDetailsPageTest, ANewMinuteRebuildsTheTiles) {
  open("/entity/a");
  // Kept only to compare addresses. It must not be dereferenced after the new minute, because the
  // rebuild may have deleted the widget.
  const QWidget* before = content().infoBox();
  // Moves the clock by 60'000 ms, exactly one minute, and the page's current time must follow by
  // the same amount.
  time->advanceBy(60'000);
  settle();
  EXPECT_NE(content().infoBox(), before);
  EXPECT_EQ(page()->currentTime().toMSecsSinceEpoch(), kJanuaryNoon + 60'000);
}

// Keeps each window title sent ("none" for none) until the connection is dropped.
QMetaObject::Connection recordTitles(std::vector<QString>& titles) {
  // The lambda holds the caller's vector by reference and there is no receiver object to end the
  // connection. The caller must therefore disconnect before the vector goes out of scope.
  return QObject::connect(
      &SystemTitleStream::instance(), &SystemTitleStream::titleSent,
      [&titles](const std::optional<QString>& title) { titles.push_back(title.value_or("none")); });
}

TEST_F(EntityDetailsPageTest, EditPushesTheEditRouteAndTheTitleComesBack) {
  open("/entity/a");
  std::vector<QString> titles;
  // Listening starts only after the page is open, so the title sent while opening is not in the
  // list.
  const auto listening = recordTitles(titles);
  pressDetailsWell(content().action("edit"));
  settle();
  EXPECT_EQ(router.currentLocation(), "/entity/a/edit");
  ASSERT_TRUE(editedWith);
  EXPECT_EQ(editedWith->id, "a");
  ASSERT_TRUE(editedWith->entity);
  // The edit route receives the complete entity along with its id, and neither of the two optional
  // modes is switched on.
  EXPECT_EQ(*editedWith->entity, cleo);
  EXPECT_FALSE(editedWith->isOwnEntity);
  EXPECT_FALSE(editedWith->openLocationSearch);
  router.pop();
  settle();
  QObject::disconnect(listening);
  EXPECT_EQ(router.currentLocation(), "/entity/a");
  ASSERT_FALSE(titles.empty());
  // Only the last title counts, since others may have been sent while the edit page was on top.
  EXPECT_EQ(titles.back(), "Cleo");
}

TEST_F(EntityDetailsPageTest, ARenameOnTheEditPageShowsInTheTitleBack) {
  open("/entity/a");
  std::vector<QString> titles;
  const auto listening = recordTitles(titles);
  pressDetailsWell(content().action("edit"));
  settle();
  ASSERT_EQ(router.currentLocation(), "/entity/a/edit");
  // What the edit page saves, while the details page is covered.
  const Entity renamed =
      detailsPerson("a", detailsCity("Tokyo", "Asia/Tokyo", 35.6895, 139.69171), "Cleo Baker");
  // The store changes while the details page lies under the edit page, so the page has to pick up
  // the new name before it is uncovered.
  ASSERT_TRUE(runTask(store->updateEntity(renamed)));
  settle();
  router.pop();
  settle();
  QObject::disconnect(listening);
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), "Cleo Baker");
  // The first "Cleo" was sent before recording began, so even one occurrence would mean that the
  // old title came back after the rename.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Cleo"), 0) << "never the old name again";
  EXPECT_EQ(content().scaffold()->options().systemTitle, "Cleo Baker");
}

// The page is opened with one version of the entity, which is then renamed and moved to another
// zone. The reminder sheet must receive the new version, not a copy taken at opening.
TEST_F(EntityDetailsPageTest, SetReminderAfterAnEditOpensTheSheetForTheEntityAsStoredNow) {
  struct Granted : ReminderPermission {
    QCoro::Task<bool> ensurePermission(QWidget*) override { co_return true; }
  } granted;
  struct Sheet : ReminderSheetLauncher {
    QCoro::Task<void> show(QWidget*, ZonePtr, std::optional<Entity> entity, ZonedMoment) override {
      // Records the entity instead of showing a sheet. A call without an entity leaves the field
      // empty, which the test below treats as a failure.
      if (entity) shown.emplace(std::move(*entity));
      co_return;
    }
    std::optional<Entity> shown;
  } sheet;
  // Set before the page opens. The fakes are passed as pointers to locals of this test, so they
  // must not be used once it has returned.
  reminders = {&granted, &sheet, [] { return std::optional<std::string>("me"); }};
  EntityDetailsPage& shown = open("/entity/a");
  pressDetailsWell(content().action("edit"));
  settle();
  const Entity moved =
      detailsPerson("a", detailsCity("Chicago", "America/Chicago", 41.85, -87.65), "Cleo Baker");
  ASSERT_TRUE(runTask(store->updateEntity(moved)));
  settle();
  router.pop();
  settle();
  // The drag makes the moment a custom one, and the checks below expect the reminder button to be
  // visible in that state.
  dragDetailsSlider(content().card()->slider(), 100, 196);
  settle();
  ASSERT_TRUE(shown.provider()->store().isCustom());
  auto* remind = content().overlay()->findChild<VellTextButton*>("SetReminder");
  ASSERT_TRUE(remind);
  ASSERT_TRUE(remind->isVisible());
  pressDetailsWell(remind);
  settle();
  ASSERT_TRUE(sheet.shown);
  EXPECT_EQ(sheet.shown->name(), std::optional<std::string>("Cleo Baker"));
  // The zone is checked as well as the name, because a reminder computed in the old zone would
  // fall at a different hour.
  EXPECT_EQ(sheet.shown->location()->name(), "America/Chicago");
}

// ---------------------------------------------------------------------------------------------

class EntityDetailsScreenshotTest : public DetailsPageTest {
 protected:
  // The longer settle() comes before the grab, so the image shows the page after its animations
  // and not in the middle of one. The image is returned for tests that go on to check pixels.
  QImage shot(const char* name) {
    settle(1200);
    const QImage image = window.grab().toImage();
    test::saveScreenshot(image, name);
    return image;
  }
};

TEST_F(EntityDetailsScreenshotTest, AnotherEntityInBothThemesTheOwnEntityAndTheErrorView) {
  open("/entity/a");
  shot("entity_details_city_dark");

  theme.setTheme(getLightTheme(0));
  // The page is opened again after each theme change, so every image shows a page built under the
  // new theme.
  open("/entity/a");
  const QImage light = shot("entity_details_city_light");
  // Three pixels from the left edge at half height, the plain page background must show through.
  EXPECT_EQ(light.pixelColor(3, light.height() / 2), theme.theme().pageBackground);

  open("/entity/u1");
  shot("entity_details_own_light");
  theme.setTheme(getDarkTheme(0));
  open("/entity/u1");
  shot("entity_details_own_dark");

  open("/entity/ghost");
  shot("entity_details_error_dark");
}

// A name far wider than the window: it elides, and no box of the page reaches past the window.
TEST_F(EntityDetailsScreenshotTest, ALongNameElidesAndEveryBoxStaysInsideTheWindow) {
  const std::string longName(100, 'W');
  Entity wide =
      detailsPerson("a", detailsCity("Tokyo", "Asia/Tokyo", 35.6895, 139.69171), longName);
  ASSERT_TRUE(runTask(store->updateEntity(wide)));
  // Four passes, dark and light in English and Arabic. The layout direction is set next to the
  // locale, so the geometry is also checked mirrored.
  for (const bool light : {false, true}) {
    for (const char* language : {"en", "ar"}) {
      SCOPED_TRACE(std::string(light ? "light " : "dark ") + language);
      theme.setTheme(light ? getLightTheme(0) : getDarkTheme(0));
      window.findChild<LocalizationScope*>()->setLocale(AppLocale(QString::fromLatin1(language)));
      window.setLayoutDirection(QString(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
      open("/entity/a");
      // constData() points into a temporary byte array that lives until the end of this statement,
      // so the name may be used during the call only.
      const QImage image = shot(QString("entity_details_long_name_%1_%2")
                                    .arg(light ? "light" : "dark", language)
                                    .toUtf8()
                                    .constData());
      Q_UNUSED(image);
      auto* name = content().findChild<EntityDetailsNameTile*>();
      ASSERT_NE(name, nullptr);
      // The tile must still know the complete name. Only the drawn text is shortened.
      EXPECT_EQ(name->nameText(), QString::fromStdString(longName));
      for (QWidget* box : content().findChildren<QWidget*>()) {
        // Hidden and zero-width widgets are skipped, as they draw nothing and their position says
        // nothing about the layout.
        if (!box->isVisibleTo(&window) || box->width() == 0) continue;
        const QRect area(box->mapTo(&window, QPoint()), box->size());
        // Scrolled rows may sit below the window; none may stick out at the sides.
        EXPECT_GE(area.left(), 0) << box->metaObject()->className();
        // QRect::right() is left + width - 1, so in a window 400 wide a box that fills it ends at
        // 399.
        EXPECT_LE(area.right(), window.width() - 1) << box->metaObject()->className();
      }
      for (EntityInfoTile* tile : content().findChildren<EntityInfoTile*>())
        EXPECT_TRUE(tile->valueView()->visibleRegion().boundingRect().width() > 0)
            << tile->labelText().toStdString() << ": its value shows";

      // The share sheet's title elides the name too, and keeps its close button in the sheet.
      pressDetailsWell(content().action("share"));
      settle(1000);
      auto* sheet = window.findChild<ShareEntitySheet*>();
      ASSERT_NE(sheet, nullptr);
      auto* title = sheet->findChild<QLabel*>("sheetTitle");
      auto* close = sheet->findChild<QWidget*>("close");
      ASSERT_TRUE(title && close);
      // The ellipsis character proves that the title was shortened, while the accessible name
      // still carries the full name.
      EXPECT_TRUE(title->text().contains(QChar(0x2026))) << title->text().toStdString();
      EXPECT_TRUE(title->accessibleName().contains(QString::fromStdString(longName)));
      const QRect closeArea(close->mapTo(&window, QPoint()), close->size());
      EXPECT_TRUE(window.rect().contains(closeArea));
      // One pixel of slack is allowed between the size the text asks for and the width the label
      // got.
      EXPECT_LE(title->sizeHint().width(), title->width() + 1) << "the text fits its label";
      test::saveScreenshot(
          window.grab().toImage(),
          QString("share_sheet_long_name_%1_%2").arg(light ? "light" : "dark", language));
      const QPointer<ShareEntitySheet> shown(sheet);
      // The sheet is closed and destroyed before the next pass, otherwise findChild() could return
      // this one again.
      ModalEntry::closeFrom(sheet, {});
      settle(1000);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

}  // namespace
}  // namespace meridale
