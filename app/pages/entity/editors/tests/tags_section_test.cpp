#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/pages/entity/editors/tags_section.h"
#include "app/pages/entity/editors/tests/editors_fixture.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/tags/tag_chip.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

using namespace editors_test;
using Tags = std::vector<std::string>;

// Two other entities share "trip"; "mine" only sits in the edited entity's stored slot.
class TagsSectionTest : public EditorsTest {
 protected:
  TagsSectionTest()
      : EditorsTest({{"a", {"trip", "work"}}, {"edited", {"mine"}}, {"b", {"trip"}}},
                    {person("a", "Ann"), person("edited", "Ed"), person("b", "Bo")}) {}

  // The section as the page holds it: each report becomes the new selection.
  TagsSection* open(Tags tags, std::string entityId = "new") {
    section = new TagsSection({.tags = std::move(tags),
                               .onChanged =
                                   [this](const Tags& changed) {
                                     reports.push_back(changed);
                                     section->setTags(changed);
                                   },
                               .entityId = std::move(entityId),
                               .appManager = store.get()},
                              page);
    section->setFixedWidth(368);
    section->show();
    QCoreApplication::processEvents();
    return section;
  }

  // Types each character as a key press with that text, accented letters included.
  QString type(const QString& keys) {
    section->field()->setFocus();
    for (const QChar c : keys) {
      QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier,
                      QString(c));
      QCoreApplication::sendEvent(section->field(), &press);
    }
    return section->field()->text();
  }

  TagsSection* section = nullptr;
  std::vector<Tags> reports;
};

TEST_F(TagsSectionTest, TheFieldKeepsTypedNamesInStoredForm) {
  open({});
  const struct {
    QString typed;
    QString shown;
  } cases[] = {
      {"Work Trip", "work-trip"},
      {"a  -  b", "a-b"},
      {QString::fromUtf8("café crème"), "caf-crme"},
      {" trip ", "-trip-"},
      {QString(31, u'x'), QString(30, u'x')},
  };
  for (const auto& c : cases) {
    section->field()->clear();
    EXPECT_EQ(type(c.typed), c.shown) << c.typed.toStdString();
  }
  // A caret in the middle stays after the character just typed.
  section->field()->clear();
  type("ab");
  section->field()->setCursorPosition(1);
  type(" ");
  EXPECT_EQ(section->field()->text(), "a-b");
  EXPECT_EQ(section->field()->cursorPosition(), 2);
}

TEST_F(TagsSectionTest, NormalizeTagNameTrimsBlanksAndDashes) {
  const struct {
    const char* text;
    std::optional<std::string> name;
  } cases[] = {{" -Trip- ", "trip"}, {"-", std::nullopt}, {"  ", std::nullopt}, {"a-b", "a-b"}};
  for (const auto& c : cases) EXPECT_EQ(normalizeTagName(c.text), c.name) << c.text;
}

TEST_F(TagsSectionTest, SubmittingTogglesTheTypedTag) {
  open({"trip"});
  EXPECT_FALSE(section->addButton()->options().onPressed);
  type("trip");
  ASSERT_TRUE(section->addButton()->options().onPressed);
  section->addButton()->options().onPressed();
  EXPECT_EQ(reports.back(), Tags{});
  EXPECT_TRUE(section->field()->text().isEmpty());
  EXPECT_FALSE(section->addButton()->options().onPressed);

  // Return adds a new tag: selected, at the end, without a count.
  type("Gym");
  QTest::keyClick(section->field(), Qt::Key_Return);
  EXPECT_EQ(reports.back(), Tags{"gym"});
  EXPECT_EQ(section->knownTags(), (Tags{"trip", "work", "mine", "gym"}));
  EXPECT_TRUE(section->chip("gym")->isSelected());
  EXPECT_EQ(section->shownCount("gym"), std::nullopt);
  // Return on an empty field does nothing.
  QTest::keyClick(section->field(), Qt::Key_Return);
  EXPECT_EQ(reports.size(), 2u);

  // Deselecting a tag nobody else has takes its chip away.
  section->chip("gym")->well()->simulateTap();
  EXPECT_EQ(reports.back(), Tags{});
  EXPECT_EQ(section->chip("gym"), nullptr);
}

TEST_F(TagsSectionTest, CountsStandTheSelectionInForTheEntitysStoredSlot) {
  const struct {
    const char* title;
    std::string entityId;
    Tags selected;
    std::map<std::string, std::optional<int>> counts;
  } cases[] = {
      // The add page: the selection comes on top of every stored slot.
      {"add page", "new", {"trip"}, {{"trip", 3}, {"work", std::nullopt}, {"mine", std::nullopt}}},
      // The edit page: its own stored slot is replaced by the selection.
      {"edit page, kept", "edited", {"mine"}, {{"trip", 2}, {"mine", std::nullopt}}},
      {"edit page, deselected", "edited", {}, {{"trip", 2}, {"mine", std::nullopt}}},
      {"edit page, shared", "edited", {"mine", "trip"}, {{"trip", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    open(c.selected, c.entityId);
    for (const auto& [tag, count] : c.counts) {
      ASSERT_TRUE(section->chip(tag)) << tag;
      EXPECT_EQ(section->shownCount(tag), count) << tag;
    }
    delete section;
  }
}

TEST_F(TagsSectionTest, ChipsFollowTheAccount) {
  open({"trip"});
  ASSERT_TRUE(runTask(store->setTagsForEntity("b", {"trip", "sea"})));
  QCoreApplication::processEvents();
  EXPECT_EQ(section->knownTags(), (Tags{"trip", "work", "mine", "sea"}));
  section->chip("work")->well()->simulateTap();
  EXPECT_EQ(reports.back(), (Tags{"trip", "work"}));
  // The bounce runs in two phases.
  for (int i = 0; i < 4; ++i) advanceAndSettle(200);
  test::saveScreenshot(section->grab().toImage(), "tags_section");
}

}  // namespace
}  // namespace meridale
