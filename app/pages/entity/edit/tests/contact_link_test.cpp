/*
 * Drives the contact card of the edit page by taps and checks what reaches the services around it.
 * A press on the import well runs the pick, the picture upload and the entity write in turn, and
 * then the import sheet asks whether name and picture come from the contact. The tests prepare the
 * fakes first, act, and then read the recorded uploads, writes and removals. Much of the weight
 * lies on the other ways out: a refused write, a closed sheet, a double press and an unavailable
 * address book.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/pages/entity/edit/tests/edit_fixture.h"
#include "app/pages/entity/editors/associations_view.h"
#include "app/pages/entity/editors/contact_import_filter.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/selection_card.h"
#include "packages/core/associations_ext.h"

namespace meridale {
namespace {

using namespace edit_test;

// The second phone has no normalised number, so a link built from this contact has to cope with
// both forms. Empty picture bytes stand for a contact without that picture.
AddressBookContact ana(QByteArray photo = {}, QByteArray thumbnail = {}) {
  return {.id = "c/1",
          .displayName = "Ana",
          .photo = std::move(photo),
          .thumbnail = std::move(thumbnail),
          .emails = {"ana@example.com"},
          .phones = {{"+1 (555) 010", "+1555010"}, {"0800 11", std::nullopt}}};
}

// Null when the entity has no contact link, which the unlink test relies on.
std::shared_ptr<const ContactLink> contactIn(const Entity& entity) {
  return findTyped<ContactLink>(entity.associations());
}

class ContactLinkTest : public EditPageTest {
 protected:
  // A GitHub link shows the associations section, with the import well.
  EditEntityPage* openUnlinked() { return open(person("e1", "Bob", {github("bob")})); }
  ContactLinkCard* card() const { return editPage->associationsView()->card(); }
  // Null when no sheet is open and also when the top sheet holds other content.
  ContactImportFilter* importSheet() const {
    ModalEntry* sheet = topSheet();
    return sheet ? qobject_cast<ContactImportFilter*>(sheet->content()) : nullptr;
  }
  void pressImport() {
    // A failed ASSERT in a helper ends only the helper; the calling test goes on with its own
    // checks.
    ASSERT_NE(card()->importWell(), nullptr);
    tap(card()->importWell());
    settle(2);
  }
};

TEST_F(ContactLinkTest, APickUploadsThePictureStoresTheLinkAndAsksWhatToTakeOver) {
  // Two colours give different bytes, so the first case proves that the photo wins over the
  // thumbnail.
  const QByteArray photo = encodedImage("PNG", Qt::red);
  const QByteArray thumbnail = encodedImage("PNG", Qt::green);
  const struct {
    const char* title;
    AddressBookContact contact;
    std::optional<QByteArray> uploaded;
  } cases[] = {
      {"photo", ana(photo, thumbnail), photo},
      {"thumbnail only", ana({}, thumbnail), thumbnail},
      {"no picture", ana(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The fixture lives through the whole loop, so records of the previous case would spoil the
    // counts below.
    pictures.uploads.clear();
    linkWrites.clear();
    contacts->contact = c.contact;
    openUnlinked();
    pressImport();

    ASSERT_EQ(pictures.uploads.size(), c.uploaded ? 1u : 0u);
    ASSERT_EQ(linkWrites.size(), 1u);
    const auto link = contactIn(linkWrites[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->id(), "c/1");
    EXPECT_EQ(link->name(), "Ana");
    EXPECT_EQ(link->platformOrigin(), ContactPlatformOrigin::iOS);
    EXPECT_EQ(link->emails(), std::vector<std::string>{"ana@example.com"});
    // An entry without a normalised number keeps the number as entered.
    EXPECT_EQ(link->phoneNumbers(), (std::vector<std::string>{"+1555010", "0800 11"}));
    // The GitHub link from openUnlinked() must survive beside the new contact, which makes two.
    EXPECT_EQ(linkWrites[0].associations().size(), 2u);
    if (c.uploaded) {
      EXPECT_EQ(pictures.uploads[0].bytes, *c.uploaded);
      EXPECT_EQ(pictures.uploads[0].fileName, "entity_c/1.png");
      EXPECT_EQ(pictures.uploads[0].folder, "profilePictures/u1/entities");
      EXPECT_EQ(pictures.uploads[0].uploader, "u1");
      EXPECT_EQ(link->photoUrl(), "https://files.test/entity_c/1.png");
    } else {
      EXPECT_EQ(link->photoUrl(), std::nullopt);
    }
    // Shared pointers compare by address, so the page must hold the very link object that was
    // written.
    EXPECT_EQ(editPage->selectedContactLink(), link);
    ContactImportFilter* sheet = importSheet();
    ASSERT_NE(sheet, nullptr);
    // Without an uploaded picture the sheet has no picture row and that switch is off, while the
    // name switch still starts on.
    EXPECT_EQ(sheet->photoChoice() != nullptr, c.uploaded.has_value());
    EXPECT_EQ(sheet->photoSwitch(), c.uploaded.has_value());
    EXPECT_TRUE(sheet->nameSwitch());
    tap(sheet->setAsDefaultsButton());
    settle();
    EXPECT_EQ(editPage->selectedNameSource(), NameSource::contact);
    EXPECT_EQ(editPage->nameField()->text(), "Ana");
    EXPECT_EQ(editPage->selectedPhotoSource(),
              c.uploaded ? PhotoSource::contact : PhotoSource::icon);
    // open() overwrites editPage without deleting the previous page, and the fixture's destructor
    // deletes whatever is left there, so the page is freed and the pointer cleared.
    delete editPage;
    editPage = nullptr;
  }
}

TEST_F(ContactLinkTest, TheSheetAnswersItsSwitchesOrNothing) {
  const auto link = std::static_pointer_cast<const ContactLink>(contact("Ana", "https://x/a.png"));
  using Answer = std::optional<ContactImportChoice>;
  // ContactImportChoice holds the name first and the picture second. Both start on, so flipping
  // the picture and pressing ImportSetAsDefaults gives {true, false}. ImportContinue gives {false,
  // false} although both switches are on, and closing gives std::nullopt, which keeps "take
  // nothing" apart from "no answer".
  const struct {
    const char* title;
    bool flipPhoto;
    bool flipName;
    const char* press;
    Answer answer;
  } cases[] = {
      {"defaults as they start", false, false, "ImportSetAsDefaults",
       ContactImportChoice{true, true}},
      {"name only", true, false, "ImportSetAsDefaults", ContactImportChoice{true, false}},
      {"continue", false, false, "ImportContinue", ContactImportChoice{false, false}},
      {"closed", false, false, "SheetClose", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto answered = start(ContactImportFilter::show(page, link));
    settle();
    ContactImportFilter* sheet = importSheet();
    ASSERT_NE(sheet, nullptr);
    if (c.flipPhoto) tap(sheet->photoChoice());
    if (c.flipName) tap(sheet->nameLabel());
    tap(sheet->findChild<QWidget*>(c.press));
    settle();
    ASSERT_TRUE(answered->done);
    EXPECT_EQ(*answered->value, c.answer);
  }

  auto answered = start(ContactImportFilter::show(page, link));
  settle();
  ContactImportFilter* sheet = importSheet();
  tap(sheet->photoChoice());
  tap(sheet->nameChoice());
  // With both switches off there is nothing to set, so the button loses its action and a tap must
  // leave the sheet open. Continue then ends the task.
  EXPECT_FALSE(sheet->setAsDefaultsButton()->hasAction());
  tap(sheet->setAsDefaultsButton());
  settle();
  EXPECT_FALSE(answered->done);
  tap(sheet->continueButton());
  settle();
  EXPECT_EQ(*answered->value, (ContactImportChoice{false, false}));
}

TEST_F(ContactLinkTest, ClosingTheSheetChangesNothingOnThePage) {
  contacts->contact = ana(encodedImage("PNG"));
  openUnlinked();
  pressImport();
  ASSERT_NE(importSheet(), nullptr);
  topSheet()->close();
  settle();
  EXPECT_EQ(editPage->selectedNameSource(), NameSource::custom);
  EXPECT_EQ(editPage->selectedPhotoSource(), PhotoSource::icon);
  EXPECT_EQ(editPage->nameField()->text(), "Bob");
}

TEST_F(ContactLinkTest, UnlinkCallsBackWithNoneAndAFailedOneKeepsTheLink) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "stored");
    linkWrites.clear();
    // updateEntity records the entity before it answers, so a refused write is counted too.
    refuseLinkWrite = refused;
    open(person("e1", "Bob", {contact("Ana")}));
    ASSERT_NE(card()->unlinkButton(), nullptr);
    tap(card()->unlinkButton());
    settle(2);
    ASSERT_EQ(linkWrites.size(), 1u);
    EXPECT_EQ(contactIn(linkWrites[0]), nullptr);
    // `refused` doubles as the expected answer to whether a link is left: false after a stored
    // write, true after a refused one.
    EXPECT_EQ(card()->link() != nullptr, refused);
    EXPECT_EQ(editPage->selectedContactLink() != nullptr, refused);
    if (refused) EXPECT_EQ(snackBarText(), "Failed to link contact. Please try again.");
    delete editPage;
    editPage = nullptr;
  }
}

TEST_F(ContactLinkTest, ADoublePressRunsOnePick) {
  contacts->contact = ana();
  // The held picker keeps the first pick unfinished while the second tap arrives. pickContact()
  // counts before it waits, so a second run would show as 2.
  contacts->holdPick = true;
  openUnlinked();
  tap(card()->importWell());
  tap(card()->importWell());
  settle();
  contacts->releasePick();
  settle(2);
  EXPECT_EQ(contacts->picks, 1);
  EXPECT_EQ(linkWrites.size(), 1u);
}

TEST_F(ContactLinkTest, APictureOfALinkThatWasNotStoredIsDeleted) {
  contacts->contact = ana(encodedImage("PNG"));
  refuseLinkWrite = true;
  openUnlinked();
  pressImport();
  // The upload comes before the entity write, so a refused write leaves a picture no link uses.
  // The path is the upload folder plus the file name with its slash encoded: entity_c/1.png
  // becomes entity_c%2F1.png.
  EXPECT_EQ(pictures.removed,
            std::vector<std::string>{"profilePictures/u1/entities/entity_c%2F1.png"});
  EXPECT_EQ(importSheet(), nullptr);
  EXPECT_EQ(card()->link(), nullptr);
}

TEST_F(ContactLinkTest, WithoutAnAddressBookNothingIsLinked) {
  // open() takes services() unchanged, so its steps are done by hand here to swap the address book
  // before the page is built.
  EditEntityPageServices s = services();
  s.contacts = std::make_shared<UnavailableContactsService>();
  storedEntities.push_back(person("e1", "Bob", {github("bob")}));
  editPage = new EditEntityPage({.id = "e1", .entity = storedEntities[0]}, s);
  page->layout()->addWidget(editPage);
  settle();
  pressImport();
  EXPECT_TRUE(linkWrites.empty());
  EXPECT_TRUE(pictures.uploads.empty());
  EXPECT_EQ(topSheet(), nullptr);
  EXPECT_EQ(snackBarText(), QString());
}

}  // namespace
}  // namespace meridale
