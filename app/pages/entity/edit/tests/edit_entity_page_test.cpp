/*
 * Runs the edit page from opening to saving and checks the form, the entity and tags handed to the
 * save, and where the router ends up. The page takes its entity from the route argument or reads
 * it by id, then follows later versions on a stream, and typed changes have to win over those
 * versions. Name, picture source and tags are each decided on their own when saving. Several tests
 * change the fixture's stored entities or answers after opening, to play another device, a
 * deletion or a failure that has passed.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/pages/entity/edit/tests/edit_fixture.h"
#include "app/pages/entity/editors/associations_view.h"
#include "app/pages/entity/editors/entity_picture_control.h"
#include "app/pages/entity/editors/flavour_selectors.h"
#include "app/pages/entity/editors/name_options_bottom_sheet.h"
#include "app/pages/entity/editors/tags_section.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "app/ui/theme/entity_flavours.h"
#include "packages/core/geo_name_model.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {
namespace {

using namespace edit_test;

// The entity's own name "Bob" and the contact's "Ana" differ, so a test can tell which of the two
// was shown or saved.
Entity namedFromContact(const std::string& id) {
  return person(id, "Bob", {contact("Ana")}).copyWith({.nameSource = NameSource::contact});
}

class EditEntityPageTest : public EditPageTest {
 protected:
  // Only e1 has a tag slot. The tags test uses e2 as the entity without one.
  EditEntityPageTest() : EditPageTest({{"e1", {"work", "trip"}}}) {}
};

TEST_F(EditEntityPageTest, OpensAtOnceWithTheNameOfTheEntitysSource) {
  const struct {
    const char* title;
    Entity entity;
    QString name;
  } cases[] = {
      {"custom", person("e1", "Bob"), "Bob"},
      {"contact", namedFromContact("e1"), "Ana"},
      {"no name", person("e1"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    open(c.entity);
    EXPECT_EQ(qobject_cast<LoadingScreen*>(editPage->currentView()), nullptr);
    EXPECT_EQ(editPage->nameField()->text(), c.name);
    // The entity came with the route argument, so nothing has to be read; the stream is there for
    // later versions.
    EXPECT_EQ(reads, 0);
    EXPECT_NE(stream, nullptr);
    delete editPage;
    editPage = nullptr;
  }
}

TEST_F(EditEntityPageTest, AnUnreadableEntityShowsTheErrorViewAndARetryGivesAWorkingForm) {
  readFailure = "offline";
  // Without the entity in the arguments the page must call getEntityById, which throws the text of
  // readFailure.
  open(person("e1", "Bob"), false);
  auto* error = qobject_cast<ErrorScreen*>(editPage->currentView());
  ASSERT_NE(error, nullptr);
  // No stream is opened for an entity that could not be read.
  EXPECT_EQ(stream, nullptr);
  ASSERT_NE(error->retryButton(), nullptr);

  // The fake looks at readFailure on each call, so clearing it lets the retry on the same page
  // succeed.
  readFailure.reset();
  QTest::mouseClick(error->retryButton()->well(), Qt::LeftButton);
  settle();
  ASSERT_NE(editPage->nameField(), nullptr);
  EXPECT_EQ(editPage->currentView()->isVisible(), true);
  EXPECT_EQ(editPage->nameField()->text(), "Bob");
  EXPECT_NE(stream, nullptr);
  // A rename and a save show that the form built by the retry works and is not just visible.
  typeName("Robert");
  save();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].entity.name(), "Robert");
}

TEST_F(EditEntityPageTest, SaveKeepsAnUnchangedSourceNameAndStoresAnyOtherText) {
  // An unset `typed` leaves the field alone, while an empty one clears it. Left alone, the field
  // shows "Ana" and the save keeps "Bob" with the contact as source. Any other text, even none,
  // becomes the custom name: "Carl" is stored as typed, "  Dan " as "Dan".
  const struct {
    const char* title;
    Entity entity;
    std::optional<QString> typed;
    std::optional<std::string> name;
    NameSource source;
  } cases[] = {
      {"contact name left", namedFromContact("e1"), std::nullopt, "Bob", NameSource::contact},
      {"other text", namedFromContact("e1"), "Carl", "Carl", NameSource::custom},
      {"emptied", namedFromContact("e1"), "", "", NameSource::custom},
      {"custom, trimmed", person("e1", "Bob"), "  Dan ", "Dan", NameSource::custom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    saves.clear();
    // The previous save moved the router to /entity/e1, so each case starts again from /home.
    router.go("/home");
    open(c.entity);
    if (c.typed) typeName(*c.typed);
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].entity.name(), c.name);
    EXPECT_EQ(saves[0].entity.nameSource(), c.source);
    // Nothing to go back to: the details page of the entity.
    EXPECT_EQ(router.currentLocation(), "/entity/e1");
    delete editPage;
    editPage = nullptr;
  }
}

TEST_F(EditEntityPageTest, TagsAreWrittenOnlyWhenTheyDifferFromTheStoredSlot) {
  using Tags = std::optional<std::vector<std::string>>;
  // `written` is what the save receives for tags: unset means no tag write, an empty list is still
  // a write. For e1 the pending "  Road trip" is trimmed, lowercased and hyphenated to "road-trip"
  // and follows "work" and "trip".
  const struct {
    const char* title;
    const char* id;
    QString pending;
    Tags written;
  } cases[] = {
      {"slot unchanged", "e1", "", std::nullopt},
      {"typed, not submitted", "e1", "  Road trip", Tags({"work", "trip", "road-trip"})},
      {"no slot, no tags", "e2", "", Tags(std::vector<std::string>{})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    saves.clear();
    open(person(c.id, "Bob"));
    // No Enter follows, so the save itself has to take in the text still in the field. An empty
    // string types nothing.
    QTest::keyClicks(editPage->tagsSection()->field(), c.pending);
    save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].tags, c.written);
    delete editPage;
    editPage = nullptr;
  }
}

TEST_F(EditEntityPageTest, ARefusedSaveShowsItsMessageAndThePageStays) {
  const struct {
    EntitySaveResult result;
    QString message;
  } cases[] = {
      {EntitySaveResult::tagsFailed, "Unable to save tags. Please try again later!"},
      {EntitySaveResult::entityFailed, "Unable to save changes. Please try again later!"},
  };
  // Once is enough, because a refused save does not navigate and the location stays /home for both
  // cases.
  router.go("/home");
  for (const auto& c : cases) {
    saveResult = c.result;
    open(person("e1", "Bob"));
    save();
    EXPECT_EQ(snackBarText(), c.message);
    EXPECT_EQ(router.currentLocation(), "/home");
    delete editPage;
    editPage = nullptr;
  }
  // Checked after both refusals: the statistic and the home widget refresh belong to a successful
  // save.
  EXPECT_FALSE(analytics->last("entity_edited"));
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(EditEntityPageTest, AnEntityDeletedElsewhereIsNotWrittenBack) {
  open(person("e1", "Bob"));
  // getEntityById now throws for e1, and no delivery tells the page about it. The save has to find
  // out by itself and stop before saveEntityThenTags.
  storedEntities.clear();
  save();
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(snackBarText(), "Unable to save changes. Please try again later!");
}

TEST_F(EditEntityPageTest, TheStatisticComparesWithTheStoredEntityAndThePageGoesBack) {
  const Entity opened = person("e1", "Bob").copyWith({.iconKey = "work", .forceIconKey = true});
  router.go("/home");
  // A second location above /home gives the page something to go back to; without it a save leads
  // to the details page. The push is started without waiting for its result.
  startDetached(router.push("/settings"));
  open(opened);
  // Stored meanwhile by another device: another icon.
  storedEntities.clear();
  // The list changes without deliver(), so the form still has "work" while the store has "school".
  // Against the opened entity the icon would count as unchanged; against the stored one it
  // differs, so with_icon is true.
  storedEntities.push_back(opened.copyWith({.iconKey = "school", .forceIconKey = true}));
  editPage->onCityChanged(
      std::make_shared<GeoNameModel>(1, "Lisbon", "Portugal", "PT", "Europe/Lisbon", 38.7, -9.1));
  save();

  const auto params = analytics->last("entity_edited");
  ASSERT_TRUE(params);
  EXPECT_EQ((*params)["location_type"], "geoname");
  EXPECT_EQ((*params)["with_icon"], true);
  EXPECT_EQ((*params)["with_icon_color"], false);
  EXPECT_EQ((*params)["with_name"], false);
  EXPECT_EQ(runTask(EventsRecorder::instance().getRecordFor("event_entity_edited"))->count, 1);
  EXPECT_EQ(refreshes, std::vector<std::string>{"Entity Edited"});
  EXPECT_EQ(router.currentLocation(), "/home");
}

TEST_F(EditEntityPageTest, ADeliveryKeepsWhatTheUserChangedAndShowsTheStoredPicture) {
  open(person("e1", "Bob"));
  typeName("Robert");
  QTest::keyClicks(editPage->tagsSection()->field(), "gym");
  editPage->tagsSection()->onSubmit();

  const std::string photo = "https://files.test/entity_custom_e1.png";
  // This version brings a new name and a new picture. The name was edited here, so "Robert" stays
  // and "Bobby" is ignored. The picture was not touched, so the delivered one shows in the form
  // and goes into the save.
  deliver(person("e1", "Bobby", {}, photo).copyWith({.photoSource = PhotoSource::custom}));
  EXPECT_EQ(editPage->nameField()->text(), "Robert");
  EXPECT_EQ(editPage->tags(), (std::vector<std::string>{"work", "trip", "gym"}));
  EXPECT_EQ(editPage->entity()->photoUrl(), photo);
  EXPECT_EQ(editPage->selectedPhotoSource(), PhotoSource::custom);
  EXPECT_EQ(editPage->pictureControl()->look().pictureUrl, QString::fromStdString(photo));

  save();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].entity.name(), "Robert");
  EXPECT_EQ(saves[0].entity.photoUrl(), photo);
}

TEST_F(EditEntityPageTest, AColourChosenOverAPictureSwitchesToTheIcon) {
  open(
      person("e1", "Bob", {}, "https://files.test/p.png")
          .copyWith({.iconKey = "work", .forceIconKey = true, .photoSource = PhotoSource::custom}));
  // While the picture is in use no icon is marked as chosen, though the entity keeps "work". The
  // mark returns below once the icon is the source.
  EXPECT_EQ(editPage->iconSelector()->chosenKey(), std::nullopt);
  const QString red = EntityFlavours::kColorKeys[0].key;
  editPage->onColorChanged(red);
  settle();
  EXPECT_EQ(editPage->selectedPhotoSource(), PhotoSource::icon);
  EXPECT_EQ(editPage->colorSelector()->chosenKey(), red);
  EXPECT_EQ(editPage->iconSelector()->chosenKey(), "work");
  save();
  // at() throws when nothing was saved, which fails the test instead of reading past the end.
  EXPECT_EQ(saves.at(0).entity.colorKey(), red.toStdString());
  EXPECT_EQ(saves.at(0).entity.photoSource(), PhotoSource::icon);
}

TEST_F(EditEntityPageTest, AChosenNameSourceFillsTheFieldAndSavesWithoutACustomName) {
  open(person("e1", "Bob", {contact("Ana")}));
  // The task waits for the sheet's answer, so it is only started here and the tap below can give
  // that answer.
  startDetached(editPage->onShowNameOptions());
  settle();
  auto* sheet = qobject_cast<NameOptionsBottomSheet*>(topSheet()->content());
  ASSERT_NE(sheet, nullptr);
  tap(sheet->cards().front());
  settle();
  EXPECT_EQ(editPage->selectedNameSource(), NameSource::contact);
  EXPECT_EQ(editPage->nameField()->text(), "Ana");
  save();
  ASSERT_EQ(saves.size(), 1u);
  // The contact's name is shown but not copied: the saved entity keeps "Bob" and records the
  // contact as its source.
  EXPECT_EQ(saves[0].entity.name(), "Bob");
  EXPECT_EQ(saves[0].entity.nameSource(), NameSource::contact);
}

TEST_F(EditEntityPageTest, LinksDecideTheSectionAndTheTitleFallsBackToThePlace) {
  // With neither name nor links, the section and the name options stay hidden and the title falls
  // back to Europe/Paris.
  open(person("e1"));
  EXPECT_FALSE(editPage->associationsView()->isVisible());
  EXPECT_FALSE(editPage->nameOptionsButton()->isVisible());
  EXPECT_EQ(editPage->systemTitle(), "Edit Europe/Paris");
  delete editPage;
  editPage = nullptr;

  // A GitHub link is enough to show both; no contact is needed.
  open(person("e1", "Bob", {github("bob")}));
  EXPECT_TRUE(editPage->associationsView()->isVisible());
  EXPECT_TRUE(editPage->nameOptionsButton()->isVisible());
  EXPECT_EQ(editPage->systemTitle(), "Edit Bob");
}

}  // namespace
}  // namespace meridale
