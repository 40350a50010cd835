/*
 * Renders the add-entity page in both themes and saves images of the location page, the details
 * page and the empty name field. Along the way it checks a little geometry: the user's card
 * against the window's edges and the caret against the writing direction.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <string_view>

#include "app/l10n/localization_scope.h"
#include "app/pages/entity/add/location_preview_section.h"
#include "app/pages/entity/add/tests/add_entity_fixture.h"
#include "app/pages/entity/editors/tags_section.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

using namespace add_entity_test;

class AddEntityScreenshots : public AddEntityTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter is already set when the fixture is constructed, so the theme can be passed on
  // from here.
  AddEntityScreenshots() : AddEntityTest(GetParam()) {}
  QString themeName() const { return GetParam() ? "light" : "dark"; }
};

TEST_P(AddEntityScreenshots, BothPagesFilledIn) {
  open();
  pick(tokyoPlace());
  advance(1000);
  ASSERT_TRUE(page().preview()->card());
  ASSERT_TRUE(page().userCard());
  // The preview sits under the field, the user's card on the bottom edge.
  EXPECT_EQ(page().userCard()->mapTo(&window, QPoint(0, page().userCard()->height())).y(),
            window.height());
  EXPECT_EQ(page().userCard()->width(), window.width());
  test::saveScreenshot(window.grab().toImage(), "add_entity_location_" + themeName());

  next();
  page().nameField()->setText("Kiko");
  page().tagsSection()->field()->setText("work");
  page().tagsSection()->onSubmit();
  advance(400);
  test::saveScreenshot(window.grab().toImage(), "add_entity_details_" + themeName());
}

TEST_P(AddEntityScreenshots, TheEmptyNameFieldHasItsCaretAtTheStartOfTheLine) {
  for (const char16_t* language : {u"en", u"ar"}) {
    // Wrapped in a view to compare the characters; two plain pointers would compare addresses.
    const bool rtl = std::u16string_view(language) == u"ar";
    SCOPED_TRACE(rtl ? "ar" : "en");
    // Set before the page opens, so the page is built in this language.
    LocalizationScope::find(&window)->setLocale(AppLocale(language));
    openDetails();
    QLineEdit* name = page().nameField();
    ASSERT_TRUE(name->text().isEmpty());
    name->setFocus();
    advance(100);
    ASSERT_EQ(name->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const int caret = name->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    test::saveScreenshot(window.grab().toImage(),
                         QStringLiteral("add_entity_empty_name_%1_%2")
                             .arg(QString::fromUtf16(language), themeName()));
    // In a field 400 wide the caret must lie beyond 300 for Arabic and below 100 for English.
    if (rtl)
      EXPECT_GT(caret, name->width() * 3 / 4) << "at the right, where the line starts";
    else
      EXPECT_LT(caret, name->width() / 4);
    router.pop();
    advance(1000);
  }
}

// False comes first and means dark; the names become the suffixes of the test runs.
INSTANTIATE_TEST_SUITE_P(Themes, AddEntityScreenshots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Light" : "Dark";
                         });

}  // namespace
}  // namespace meridale
