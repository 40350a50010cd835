/*
 * Opens the name options sheet for different entities and checks its cards, its result and its
 * reaction to account changes. The fixture starts the sheet as a running task, waits for it to
 * rise and hands back its content. A tap or a dismissal finishes the task, and the tests read the
 * outcome from it after the closing time has passed.
 */
#include <gtest/gtest.h>

#include "app/pages/entity/editors/name_options_bottom_sheet.h"
#include "app/pages/entity/editors/tests/editors_fixture.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

using namespace editors_test;
using Sources = std::vector<NameSource>;

// Starts with one stored entity, "Sam" with a contact link, which the account-change test edits
// while the sheet is open.
class NameOptionsSheetTest : public EditorsTest {
 protected:
  NameOptionsSheetTest() : EditorsTest({}, {person("stored", "Sam", {contact("Sam C")})}) {}

  // Opens the sheet and lets it rise; the result lands in `result`.
  NameOptionsBottomSheet* open(Entity entity, NameSource selected = NameSource::custom) {
    // Each call replaces the previous task, so read a result before opening the next sheet.
    running = start(NameOptionsBottomSheet::show(
        page,
        {.selectedSource = selected, .entity = std::move(entity), .appManager = store.get()}));
    // The cards must have reached their final place before a test taps them.
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    return qobject_cast<NameOptionsBottomSheet*>(topSheet()->content());
  }

  static std::vector<bool> selection(const NameOptionsBottomSheet& sheet) {
    std::vector<bool> selected;
    for (const SelectionCard* card : sheet.cards()) selected.push_back(card->isSelected());
    return selected;
  }

  std::shared_ptr<Running<std::optional<NameSource>>> running;
};

// Selection goes by source, not by card: with two contacts both contact cards are selected, and
// both show the first contact's name, "Cyrus". A selected source without a card, such as contact
// when only GitHub is linked, selects nothing.
TEST_F(NameOptionsSheetTest, OneCardPerLinkThenCustom) {
  const struct {
    const char* title;
    Entity entity;
    NameSource selected;
    Sources sources;
    QStringList names;
    std::vector<bool> selection;
  } cases[] = {
      {"no links, no name",
       person("a"),
       NameSource::custom,
       {NameSource::custom},
       {"Type your own"},
       {true}},
      {"contact then GitHub",
       person("b", "Bea", {contact("Beatrice"), github("bea")}),
       NameSource::github,
       {NameSource::contact, NameSource::github, NameSource::custom},
       {"Beatrice", "bea", "Bea"},
       {false, true, false}},
      {"two contacts",
       person("c", "Cy", {contact("Cyrus"), contact("Cyril")}),
       NameSource::contact,
       {NameSource::contact, NameSource::contact, NameSource::custom},
       {"Cyrus", "Cyrus", "Cy"},
       {true, true, false}},
      {"a link without a name",
       person("d", "Di", {github("")}),
       NameSource::contact,
       {NameSource::github, NameSource::custom},
       {"Unknown", "Di"},
       {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    NameOptionsBottomSheet* sheet = open(c.entity, c.selected);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->sources(), c.sources);
    QStringList names;
    for (std::size_t i = 0; i < sheet->cards().size(); ++i) names << sheet->cardName(i);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(selection(*sheet), c.selection);
    for (const SelectionCard* card : sheet->cards())
      EXPECT_EQ(card->height(), NameOptionsBottomSheet::kCardHeight);
    // Only the contact-then-GitHub case matches, so one screenshot is written.
    if (c.sources.size() == 3 && c.sources[1] == NameSource::github)
      test::saveScreenshot(window.grab().toImage(), "name_options_sheet");
    // The next case finds its sheet through topSheet(), so this one has to be gone first.
    topSheet()->close();
    advanceAndSettle(500);
  }
}

TEST_F(NameOptionsSheetTest, ATapClosesWithTheCardsSourceAndDismissingWithNone) {
  NameOptionsBottomSheet* sheet = open(person("b", "Bea", {github("bea")}), NameSource::github);
  // The chosen card too closes with its source.
  tap(sheet->cards()[0]);
  advanceAndSettle(500);
  ASSERT_TRUE(running->done);
  EXPECT_EQ(*running->value, NameSource::github);

  open(person("b", "Bea", {github("bea")}));
  topSheet()->close();
  advanceAndSettle(500);
  ASSERT_TRUE(running->done);
  // The outer value says that the task finished; the inner nullopt says that no source was picked.
  EXPECT_EQ(*running->value, std::nullopt);
}

TEST_F(NameOptionsSheetTest, NamesFollowTheStoredEntityButTheCardsStay) {
  NameOptionsBottomSheet* sheet = open(store->entities().front(), NameSource::contact);
  ASSERT_EQ(sheet->cardName(0), "Sam C");
  // The contact link goes and the name changes while the sheet is open.
  deliverEntities(
      {store->entities().front().copyWith({.name = "Samuel", .associations = Associations{}})});
  // The list of sources stays as it was on opening, so the contact card remains after its link is
  // gone and falls back to "Unknown", while the custom card takes the new name.
  EXPECT_EQ(sheet->sources(), (Sources{NameSource::contact, NameSource::custom}));
  EXPECT_EQ(sheet->cardName(0), "Unknown");
  EXPECT_EQ(sheet->cardName(1), "Samuel");
}

}  // namespace
}  // namespace meridale
