/*
 * Opens the edit page in its unlinked and linked states, then the import sheet over the linked
 * one, and saves a picture of the window at each stage. The pages come one after the other in the
 * same window, so the first is deleted before the second opens.
 */
#include <gtest/gtest.h>

#include "app/pages/entity/edit/tests/edit_fixture.h"
#include "app/pages/entity/editors/associations_view.h"
#include "app/pages/entity/editors/contact_import_filter.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

using namespace edit_test;

class EditScreenshotsTest : public EditPageTest {
 protected:
  EditScreenshotsTest() : EditPageTest({{"e1", {"work"}}, {"e2", {"work", "family"}}}) {}

  QImage shot(const QString& name) {
    // The long step gives animations time to end before the window is grabbed.
    settle(1000);
    const QImage image = window.grab().toImage();
    test::saveScreenshot(image, name);
    return image;
  }
};

// The form, the card both ways and the import sheet, for a look by eye; the checks only make
// sure each shows what it should.
TEST_F(EditScreenshotsTest, FormCardsAndImportSheet) {
  open(person("e1", "Bob", {github("bob")})
           .copyWith({.colorKey = "blueberry", .forceColorKey = true}));
  EXPECT_NE(editPage->associationsView()->card()->importWell(), nullptr);
  shot("edit_entity_form_not_linked");
  delete editPage;
  editPage = nullptr;

  open(person("e1", "Bob", {contact("Ana", "https://files.test/ana.png")})
           .copyWith({.iconKey = "work", .forceIconKey = true}));
  EXPECT_NE(editPage->associationsView()->card()->unlinkButton(), nullptr);
  shot("edit_entity_form_linked");

  // Only started, since the answer comes when the sheet closes and the picture has to be taken
  // before that.
  auto answered =
      start(ContactImportFilter::show(editPage, std::static_pointer_cast<const ContactLink>(contact(
                                                    "Ana Lima", "https://files.test/ana.png"))));
  settle();
  shot("edit_entity_import_sheet");
  topSheet()->close();
  settle();
}

}  // namespace
}  // namespace meridale
