/*
 * Drives the add-entity page through a shared fixture: the place search with its preview, the step
 * to the details, the editors there, and what a save or an early exit leaves behind. Tests that go
 * through a case table open a page for each case and return to /home before the next one. The
 * recorded saves, refreshes, events and removed pictures belong to the fixture, so loops clear the
 * ones they count. One plain test at the middle checks the random draw of icon and colour without
 * any page.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <set>

#include "app/pages/entity/add/location_preview_section.h"
#include "app/pages/entity/add/new_entity_keys.h"
#include "app/pages/entity/add/tests/add_entity_fixture.h"
#include "app/pages/entity/editors/entity_picture_control.h"
#include "app/pages/entity/editors/entity_picture_input.h"
#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/pages/entity/editors/name_options_bottom_sheet.h"
#include "app/pages/entity/editors/tags_section.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/theme/entity_flavours.h"
#include "app/ui/time_controls/time_control_overlay.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/contact_link.h"

namespace meridale {
namespace {

using namespace add_entity_test;

// True for "face1" to "face6" only. The size test comes before the index, so reading character 4
// stays in range; "face7" fails on the digit and "face12" on its length, and a missing key is
// false.
bool isFace(const std::optional<std::string>& key) {
  return key && key->size() == 5 && key->starts_with("face") && (*key)[4] >= '1' &&
         (*key)[4] <= '6';
}

// ---------------------------------------------------------------------------------------------
// Opening and the first page.

TEST_F(AddEntityTest, TheSearchOpensAtOnceStartingFromATextExtraOnly) {
  const struct {
    const char* title;
    std::any extra;
    QString text;
  } cases[] = {
      {"a text", QString("Lisb"), "Lisb"},
      {"no extra", std::any(), ""},
      {"not a text", std::any(42), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    open(c.extra);
    // A missing query and an empty one both read as "" here, so the check does not tell them
    // apart.
    EXPECT_EQ(page().query().value_or(""), c.text);
    EXPECT_EQ(field().lineEdit()->text(), c.text);
    ASSERT_TRUE(field().isOpen());
    EXPECT_EQ(field().container()->search()->searchField()->text(), c.text);
    // A query taken from the extra only fills the search. Until a place is picked there is nothing
    // to preview and Next has no action.
    EXPECT_FALSE(page().nextButton()->hasAction());
    EXPECT_EQ(page().preview(), nullptr);
    router.go("/home");
    advance(1000);
  }
  // Each opening records the screen and the preview once.
  EXPECT_EQ(analytics->count("screen_view"), 3);
  EXPECT_EQ(analytics->count("view_item"), 3);
  // The usage record is checked for presence only, unlike the two events above, which are counted.
  EXPECT_TRUE(runTask(EventsRecorder::instance().getRecordFor(usage_events::kLocationPreviewed)));
}

TEST_F(AddEntityTest, APickPreviewsThePlaceOnTheSharedMoment) {
  open();
  pick(tokyoPlace());
  ASSERT_TRUE(page().preview() && page().preview()->card());
  EXPECT_TRUE(page().nextButton()->hasAction());
  EXPECT_FALSE(page().autoOpenSearch());
  // Copied, because the second pick below replaces the preview while this id is still needed for
  // comparison.
  const Entity first = *page().preview()->previewEntity();
  EXPECT_EQ(first.userLocation(), page().selectedLocation());
  // A transient id: neither the account's nor the user's.
  EXPECT_NE(first.id(), "u1");
  EXPECT_EQ(first.owner(), "u1");
  EXPECT_EQ(first.users(), (TextSet{"u1"}));

  // Dragging the preview's slider picks a moment for every card of the screen.
  const QString before = page().userCard()->header()->clock()->timeText().main;
  SunlightSlider* slider = page().preview()->card()->slider();
  // The drag stays at mid-height and goes from x = 100 to x = 200 in steps of 4, which makes 26
  // moves, the first on the pressed point itself.
  const double y = slider->height() / 2.0;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, int(y)));
  for (int x = 100; x <= 200; x += 4) QTest::mouseMove(slider, QPoint(x, int(y)));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(200, int(y)));
  advance(400);
  TimeControlsStore& store = wrapper()->timeControls();
  // Stops the test here if no moment was set, since the lines below read through the optional.
  ASSERT_TRUE(store.customDateTime());
  EXPECT_EQ(store.focalEntity()->id(), first.id());
  EXPECT_DOUBLE_EQ(page().resetButton()->shownFraction(), 1.0);
  // The user's card shows that instant in Lisbon, which keeps UTC in January.
  const QTime inLisbon =
      QDateTime::fromMSecsSinceEpoch(store.customDateTime()->instantMs, Qt::UTC).time();
  const QString after = page().userCard()->header()->clock()->timeText().main;
  EXPECT_NE(after, before);
  // Only the minutes are compared: an instant of 14:35 UTC must show ":35". The hour is left out,
  // so the check holds for a 12-hour and a 24-hour clock alike.
  EXPECT_TRUE(after.contains(inLisbon.toString(":mm"))) << after.toStdString();
  // The dragged slider sits on the preview, not on the user's own card, so the slide counts as one
  // of the other kind.
  EXPECT_EQ(analytics->count("other_slider_slid"), 1);
  EXPECT_EQ(analytics->count("my_slider_slid"), 0);

  // "Share" from the preview's menu shares the preview, by its own id.
  std::unique_ptr<QMenu> menu(page().preview()->card()->buildContextMenu());
  // The entry is taken by position, so reordering the menu's actions breaks this step.
  menu->actions()[1]->trigger();
  advance();
  EXPECT_EQ(shared, (std::vector<std::string>{first.id()}));

  // Another place: a new preview, and the moment stays.
  const auto picked = store.customDateTime();
  pick(parisZone());
  EXPECT_EQ(page().preview()->previewEntity()->userLocation(), page().selectedLocation());
  EXPECT_NE(page().preview()->previewEntity()->id(), first.id());
  EXPECT_EQ(store.customDateTime(), picked);
}

TEST_F(AddEntityTest, BackFromTheFirstPageLeavesTheScreen) {
  open();
  // Going back takes two steps. The first closes the open search and stays on /create, once its
  // transition and a margin of 100 ms have passed; the second leaves the page.
  field().container()->search()->goBack();
  advance(LocationSearchContainer::kTransitionMs + 100);
  EXPECT_EQ(router.currentLocation(), "/create");
  back();
  EXPECT_EQ(router.currentLocation(), "/home");
}

// ---------------------------------------------------------------------------------------------
// Next and back.

TEST_F(AddEntityTest, NextMakesTheEntityAndALaterNextOnlyMovesIt) {
  open();
  pick(tokyoPlace());
  // A widget reports focus only in an active window, so the focus check after Next depends on this
  // wait.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  next();
  EXPECT_DOUBLE_EQ(page().pages()->position(), 1.0);
  EXPECT_TRUE(page().nameField()->hasFocus()) << "the details come in ready for the name";
  EXPECT_FALSE(field().isOpen()) << "the keys fell to the place field, which opened the search";
  // A copy of the entity as first made; the second Next is measured against it further down.
  const Entity made = *page().entity();
  EXPECT_TRUE(isFace(made.iconKey()));
  EXPECT_NE(made.colorKey(), "graphite");
  EXPECT_EQ(made.owner(), "u1");
  EXPECT_EQ(made.roles(), (RoleMap{{"u1", Role::admin}}));
  EXPECT_EQ(made.users(), (TextSet{"u1"}));
  EXPECT_EQ(made.photoSource(), PhotoSource::icon);
  EXPECT_EQ(made.nameSource(), NameSource::custom);
  EXPECT_EQ(made.userLocation(), page().selectedLocation());

  // Gives the entity something chosen on the second page, so the later Next can be seen to keep
  // it.
  runTask(page().pictureInput()->uploadAvatar(
      RetrievedFile{"me.png", editors_test::encodedImage("PNG")}));
  advance();
  back();
  EXPECT_DOUBLE_EQ(page().pages()->position(), 0.0);
  // The place is known: coming back opens no search by itself.
  EXPECT_FALSE(field().isOpen());
  EXPECT_EQ(router.currentLocation(), "/create");

  pick(parisZone());
  next();
  const Entity moved = *page().entity();
  EXPECT_EQ(moved.id(), made.id());
  EXPECT_EQ(moved.iconKey(), made.iconKey());
  EXPECT_EQ(moved.colorKey(), made.colorKey());
  // The picture's address contains the entity's id. Had the second Next made a new entity, the
  // uploaded picture would no longer match it.
  EXPECT_EQ(moved.photoUrl(), "https://files.test/entity_custom_" + made.id() + ".png");
  EXPECT_EQ(page().selectedPhotoSource(), PhotoSource::custom);
  EXPECT_EQ(moved.userLocation(), page().selectedLocation());
  // The second pick is a time zone, so the stored location must take over the new pick's type
  // along with its place.
  EXPECT_EQ(moved.userLocation()->type(), "timezone");
}

TEST(NewEntityKeys, EverySeededDrawIsAFaceAndAnyColourButGrey) {
  std::set<std::string> icons, colors;
  // The seeds are fixed at 0 to 499, so each run sees the same draws and the coverage checks after
  // the loop cannot fail by chance.
  for (quint32 seed = 0; seed < 500; ++seed) {
    QRandomGenerator random(seed);
    const NewEntityKeys keys = drawNewEntityKeys(random);
    ASSERT_TRUE(isFace(keys.iconKey)) << keys.iconKey;
    ASSERT_NE(keys.colorKey, "graphite");
    icons.insert(keys.iconKey);
    colors.insert(keys.colorKey);
  }
  // Every face and every other colour comes up.
  EXPECT_EQ(icons.size(), 6u);
  // The one colour missing is "graphite", which the loop rules out. The sum works only while that
  // key is itself part of the flavour list.
  EXPECT_EQ(colors.size(), EntityFlavours::kColorKeys.size() - 1);
}

// ---------------------------------------------------------------------------------------------
// Saving.

TEST_F(AddEntityTest, SaveHandsOverTheEntityAndOnlyChosenTags) {
  const struct {
    const char* title;
    std::vector<std::string> chosen;
    QString pending;
    // With nothing to hand over the save gets no list at all, not an empty one. Otherwise the
    // pending text is cleaned and follows the chosen tags: "  Gym-Crew- " loses its blanks,
    // capitals and last dash and becomes "gym-crew", a repeat of "work" is dropped, and "-" leaves
    // nothing.
    std::optional<std::vector<std::string>> tags;
  } cases[] = {
      {"no tags", {}, "", std::nullopt},
      {"a chosen tag and a pending one", {"work"}, "  Gym-Crew- ", {{"work", "gym-crew"}}},
      {"a pending tag already chosen", {"work"}, "work", {{"work"}}},
      {"a pending tag of dashes only", {}, "-", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    saves.clear();
    // A refused save keeps the page open, so its entity and selected location can still be
    // compared with what was sent.
    nextResult = EntitySaveResult::entityFailed;
    AddEntityPage& shown = openDetails();
    shown.nameField()->setText("  Kiko ");
    // Chosen tags are submitted one by one through the field, just as a user would enter them.
    for (const std::string& tag : c.chosen) {
      shown.tagsSection()->field()->setText(QString::fromStdString(tag));
      shown.tagsSection()->onSubmit();
    }
    // Typed but not submitted: saving itself has to pick this text up.
    shown.tagsSection()->field()->setText(c.pending);
    save();
    ASSERT_EQ(saves.size(), 1u);
    const Entity& sent = saves[0].entity;
    EXPECT_EQ(sent.id(), shown.entity()->id());
    EXPECT_EQ(sent.name(), "Kiko");
    EXPECT_EQ(sent.iconKey(), shown.entity()->iconKey());
    EXPECT_EQ(sent.colorKey(), shown.entity()->colorKey());
    EXPECT_EQ(sent.photoSource(), PhotoSource::icon);
    EXPECT_EQ(sent.nameSource(), NameSource::custom);
    EXPECT_EQ(sent.userLocation(), shown.selectedLocation());
    EXPECT_EQ(saves[0].tags, c.tags);
    router.go("/home");
    advance(1000);
  }
}

TEST_F(AddEntityTest, EachOutcomeOfSavingShowsAsTheTableSays) {
  const struct {
    const char* title;
    EntitySaveResult result;
    // The throwing case carries the result "saved", so the failure it expects has to come from the
    // exception and not from the result.
    bool throws;
    QString message;
    QString location;
  } cases[] = {
      {"entity failed", EntitySaveResult::entityFailed, false,
       "Unable to save entry! Please try again later.", "/create"},
      {"tags failed", EntitySaveResult::tagsFailed, false,
       "Entry saved, but its tags failed to save. Please try again later.", "/create"},
      {"an exception", EntitySaveResult::saved, true,
       "Unable to save entry! Please try again later.", "/create"},
      // Last: the usage counter stays from one case to the next.
      {"saved", EntitySaveResult::saved, false, "", "/home"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    saves.clear();
    refreshes.clear();
    // Events are cleared for each case, which lets the count below be exactly 0 or 1.
    analytics->events.clear();
    nextResult = c.result;
    throwOnSave = c.throws;
    openDetails();
    save();
    EXPECT_EQ(router.currentLocation(), c.location);
    EXPECT_EQ(snackBarText(), c.message);
    // Success is read from the expected location, as only the saved case ends on /home. It then
    // decides the event, the refresh and the usage record together.
    const bool saved = c.location == "/home";
    EXPECT_EQ(analytics->count("entity_added"), saved ? 1 : 0);
    EXPECT_EQ(refreshes,
              saved ? std::vector<std::string>{"Entity Added"} : std::vector<std::string>{});
    EXPECT_EQ(
        runTask(EventsRecorder::instance().getRecordFor(usage_events::kEntityAdded)).has_value(),
        saved);
    if (!saved) {
      // Only an exception is logged. A save that merely reports a failure shows its message and
      // writes no such entry.
      EXPECT_EQ(logged("Failed to add entity"), c.throws);
    }
    if (!saved) {
      // Still on the second page; a second Save sends the same entity again.
      EXPECT_DOUBLE_EQ(page().pages()->position(), 1.0);
      save();
      // Holds for the throwing case as well: the attempt is recorded even though it ends in an
      // exception.
      ASSERT_EQ(saves.size(), 2u);
      EXPECT_EQ(saves[1].entity.id(), saves[0].entity.id());
    }
    // Switched off before the page is left, so the setting does not outlast its case.
    throwOnSave = false;
    router.go("/home");
    advance(5000);
  }
}

TEST_F(AddEntityTest, ALinkedNameIsKeptOnlyWhileTypedExactly) {
  const struct {
    const char* title;
    bool linkedSource;
    QString typed;
    std::optional<std::string> name;
    // The link's name counts only while the text equals it: "Ana Lima" is sent as no name with the
    // contact as source. "Annie" turns the source to custom, and so does an emptied field, which
    // sends no name either.
    NameSource source;
  } cases[] = {
      {"the link's own name", true, "Ana Lima", std::nullopt, NameSource::contact},
      {"another name", true, "Annie", "Annie", NameSource::custom},
      {"an empty field with a link", true, "", std::nullopt, NameSource::custom},
      {"an empty field", false, "", std::nullopt, NameSource::custom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    saves.clear();
    nextResult = EntitySaveResult::entityFailed;
    AddEntityPage& shown = openDetails();
    // Without a link there is no other name to offer, so the button stays hidden until the entity
    // gets one below.
    EXPECT_FALSE(shown.nameOptionsButton()->isVisibleTo(&shown));
    // The picture sheet's contact import gives the entity its link.
    emit shown.pictureInput()->entityChanged(shown.entity()->copyWith(
        {.associations = Associations{std::make_shared<ContactLink>("c1", "Ana Lima", std::nullopt,
                                                                    ContactPlatformOrigin::iOS)}}));
    advance();
    ASSERT_TRUE(shown.nameOptionsButton()->isVisibleTo(&shown));
    if (c.linkedSource) {
      // Started without waiting for its end, so the test can go on to find the sheet and click in
      // it once the entrance time has passed.
      startDetached(shown.onShowNameOptions());
      advance(StupidBottomSheet::kEnterMs);
      auto* sheet = window.findChild<NameOptionsBottomSheet*>();
      ASSERT_TRUE(sheet);
      QTest::mouseClick(sheet->cards()[0], Qt::LeftButton, {}, sheet->cards()[0]->rect().center());
      advance(500);
      ASSERT_EQ(shown.selectedNameSource(), NameSource::contact);
      // With the contact as source the placeholder is the link's name; in the other branch it
      // remains the general example, although the entity has a link there too.
      EXPECT_EQ(shown.nameField()->placeholderText(), "Ana Lima");
    } else {
      EXPECT_EQ(shown.nameField()->placeholderText(), "e.g. John");
    }
    // Typed after the source is settled, so the save has to weigh this text against the chosen
    // source.
    shown.nameField()->setText(c.typed);
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].entity.name(), c.name);
    EXPECT_EQ(saves[0].entity.nameSource(), c.source);
    router.go("/home");
    advance(5000);
  }
}

// ---------------------------------------------------------------------------------------------
// Icon, colour and picture.

TEST_F(AddEntityTest, ChoosingAnIconOrColourPutsTheIconBackOverAPicture) {
  AddEntityPage& shown = openDetails();
  runTask(shown.pictureInput()->uploadAvatar(
      RetrievedFile{"me.png", editors_test::encodedImage("PNG")}));
  advance();
  ASSERT_EQ(shown.selectedPhotoSource(), PhotoSource::custom);
  // While the picture shows, no key counts as chosen.
  EXPECT_EQ(shown.iconSelector()->chosenKey(), std::nullopt);
  EXPECT_EQ(shown.colorSelector()->chosenKey(), std::nullopt);
  EXPECT_TRUE(shown.pictureControl()->look().pictureUrl);

  // Buttons are tapped by position; the key expected below confirms that index 9 is the right one.
  shown.iconSelector()->buttons()[9]->simulateTap();  // "work"
  advance();
  EXPECT_EQ(shown.selectedPhotoSource(), PhotoSource::icon);
  EXPECT_EQ(shown.entity()->iconKey(), "work");
  EXPECT_EQ(shown.iconSelector()->chosenKey(), "work");
  // The colour was not touched, yet its selector marks the entity's colour again, because the
  // chosen key depends on the photo source being the icon.
  EXPECT_EQ(shown.colorSelector()->chosenKey(),
            QString::fromStdString(*shown.entity()->colorKey()));
  EXPECT_FALSE(shown.pictureControl()->look().pictureUrl);
  // The address stays on the entity for the sheet to offer again.
  EXPECT_TRUE(shown.entity()->photoUrl());

  // The chosen one again removes the key: the circle shows the camera, in no colour.
  shown.iconSelector()->buttons()[9]->simulateTap();
  // The entity's colour was drawn at random, so its button has to be looked up. The index found in
  // the flavour list serves as the button index, which requires both to be in the same order.
  const int colour =
      int(std::ranges::find_if(EntityFlavours::kColorKeys,
                               [&](const auto& f) { return f.key == shown.entity()->colorKey(); }) -
          EntityFlavours::kColorKeys.begin());
  shown.colorSelector()->buttons()[colour]->simulateTap();
  advance();
  EXPECT_EQ(shown.entity()->iconKey(), std::nullopt);
  EXPECT_EQ(shown.entity()->colorKey(), std::nullopt);
  EXPECT_EQ(shown.pictureControl()->look().iconKey, std::nullopt);
  EXPECT_EQ(shown.pictureControl()->look().colorKey, std::nullopt);

  // A colour chosen over a picture switches back too.
  runTask(shown.pictureInput()->uploadAvatar(
      RetrievedFile{"me.png", editors_test::encodedImage("PNG")}));
  advance();
  ASSERT_EQ(shown.selectedPhotoSource(), PhotoSource::custom);
  // The colour key was removed above, so this tap sets one instead of taking the chosen one away.
  shown.colorSelector()->buttons()[0]->simulateTap();
  advance();
  EXPECT_EQ(shown.selectedPhotoSource(), PhotoSource::icon);
  EXPECT_EQ(shown.entity()->colorKey(), "tomato");
}

TEST_F(AddEntityTest, LeavingUnsavedDeletesTheUploadedPicture) {
  const struct {
    const char* title;
    // Empty means that Save is not pressed at all before leaving.
    std::optional<EntitySaveResult> saved;
    // When only the tags fail, the entity itself is stored and refers to the picture, so the file
    // has to stay.
    bool deleted;
  } cases[] = {
      {"never saved", std::nullopt, true},
      {"refused", EntitySaveResult::entityFailed, true},
      {"saved without its tags", EntitySaveResult::tagsFailed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    pictures.removed.clear();
    AddEntityPage& shown = openDetails();
    runTask(shown.pictureInput()->uploadAvatar(
        RetrievedFile{"me.png", editors_test::encodedImage("PNG")}));
    advance();
    // Read while the page is still open. It is looked for inside the removed entry, so a folder or
    // an ending around the name does not matter.
    const std::string name = "entity_custom_" + shown.entity()->id();
    if (c.saved) {
      nextResult = *c.saved;
      save();
    }
    router.go("/home");
    advance(1000);
    // Must stop the test on a mismatch, as the first entry is read next.
    ASSERT_EQ(pictures.removed.size(), c.deleted ? 1u : 0u);
    if (c.deleted) {
      EXPECT_NE(pictures.removed[0].find(name), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace meridale
