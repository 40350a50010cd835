/*
 * Drives the photo options sheet through choosing, picking and dropping a picture, with the
 * picker, upload, saving and statistics replaced by fakes. The fixture opens the sheet and keeps
 * three outcomes apart: the task's result, the entity passed to the change callback, and the calls
 * recorded by the fakes. A picture goes from the picker or the drag data to an upload, then to a
 * save if asked for, and only then does the sheet report the entity and close.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>

#include "app/pages/entity/editors/photo_options_bottom_sheet.h"
#include "app/pages/entity/editors/tests/editors_fixture.h"
#include "app/pages/entity/editors/tests/picture_fakes.h"
#include "app/ui/kit/selection_card.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

using namespace editors_test;
using Kind = PhotoOptionsBottomSheet::CardKind;
using Kinds = std::vector<Kind>;

// Opens sheets on the page, with one stored entity, "e1", for the tests that pick a picture.
class PhotoOptionsSheetTest : public EditorsTest {
 protected:
  PhotoOptionsSheetTest() : EditorsTest({}, {person("e1", "Eve")}) {}

  PhotoOptionsBottomSheet* open(Entity entity, PhotoSource selected = PhotoSource::icon,
                                bool shouldSave = false) {
    // Clears the last sheet's report, so that a set value can only come from the sheet opened
    // here.
    changed.reset();
    PhotoOptionsBottomSheet::Options options{
        .selectedSource = selected,
        .entity = std::move(entity),
        .onEntityChanged = [this](const Entity& e) { changed.emplace(e); },
        .shouldSave = shouldSave,
        .services = fakes.services(store.get())};
    running = start(PhotoOptionsBottomSheet::show(page, std::move(options)));
    advanceAndSettle(StupidBottomSheet::kEnterMs);
    return qobject_cast<PhotoOptionsBottomSheet*>(topSheet()->content());
  }

  static std::vector<bool> selection(const PhotoOptionsBottomSheet& sheet) {
    std::vector<bool> selected;
    for (const SelectionCard* card : sheet.cards()) selected.push_back(card->isSelected());
    return selected;
  }

  // Can be called when the sheet has already closed itself; it then only lets time pass.
  void closeSheet() {
    if (ModalEntry* entry = topSheet()) entry->close();
    advanceAndSettle(500);
  }

  // The services given to the sheet point back into this object, so it has to live as long as a
  // sheet may use them.
  PictureFakes fakes;
  std::optional<Entity> changed;
  std::shared_ptr<Running<std::optional<PhotoSource>>> running;
};

// The uploaded card appears only with a photo address, so choosing custom without one selects
// nothing. The pick card starts an action and is not selected in any of the cases.
TEST_F(PhotoOptionsSheetTest, TheCardsFollowTheLinksAndTheUpload) {
  const std::string photo = "https://files.test/p.png";
  const struct {
    const char* title;
    Entity entity;
    PhotoSource selected;
    Kinds kinds;
    std::vector<bool> selection;
  } cases[] = {
      {"no picture", person("a"), PhotoSource::icon, {Kind::icon, Kind::pick}, {true, false}},
      {"custom chosen, no picture",
       person("a"),
       PhotoSource::custom,
       {Kind::icon, Kind::pick},
       {false, false}},
      {"an upload",
       person("a", "A", {}, photo),
       PhotoSource::custom,
       {Kind::icon, Kind::uploaded, Kind::pick},
       {false, true, false}},
      {"a contact and an upload",
       person("a", "A", {contact("Al")}, photo),
       PhotoSource::contact,
       {Kind::icon, Kind::contact, Kind::uploaded, Kind::pick},
       {false, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    PhotoOptionsBottomSheet* sheet = open(c.entity, c.selected);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->cardKinds(), c.kinds);
    EXPECT_EQ(selection(*sheet), c.selection);
    // Three a row, each 0.8 as wide as high.
    const QRect first = sheet->cards()[0]->geometry();
    // The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(double(first.width()) / first.height(), 0.8, 0.02);
    // QRect::right() is the last column inside the card, hence the 1 before the gap of 16: a card
    // at 0 that is 100 wide has right() 99, and the next starts at 116.
    EXPECT_EQ(sheet->cards()[1]->geometry().left(), first.right() + 1 + 16);
    closeSheet();
  }
}

TEST_F(PhotoOptionsSheetTest, ACardClosesWithItsSource) {
  PhotoOptionsBottomSheet* sheet = open(person("a", "A", {contact("Al")}));
  // A contact without a photo can still be chosen.
  tap(sheet->cards()[1]);
  advanceAndSettle(500);
  ASSERT_TRUE(running->done);
  EXPECT_EQ(*running->value, PhotoSource::contact);
  open(person("a"));
  closeSheet();
  // Dismissing finishes the task with an empty source.
  EXPECT_EQ(*running->value, std::nullopt);
}

TEST_F(PhotoOptionsSheetTest, APickIsStoredAsPngAndClosesWithCustom) {
  // Called for the file it writes to the temporary folder; the returned drag data is not needed,
  // as the picker hands out a path.
  fakes.files({{"photo.JPG", encodedImage("JPEG")}});
  fakes.picker.path = fakes.dir.path() + "/photo.JPG";
  const struct {
    const char* title;
    bool shouldSave;
    int statistics;
  } cases[] = {{"add page", false, 0}, {"edit page", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Uploads and statistics start over for each case. The list of saved entities is not cleared,
    // but the add page saves nothing, so the edit page still ends with exactly one.
    fakes.uploads.clear();
    fakes.statistics = 0;
    PhotoOptionsBottomSheet* sheet =
        open(store->entities().front(), PhotoSource::icon, c.shouldSave);
    ASSERT_EQ(sheet->cardKinds().back(), Kind::pick);
    tap(sheet->cards().back());
    advanceAndSettle(500);
    ASSERT_EQ(fakes.uploads.size(), 1u);
    // The name is built from the entity's id and a png ending, although the picked file is
    // photo.JPG.
    EXPECT_EQ(fakes.uploads[0].fileName, "entity_custom_e1.png");
    ASSERT_TRUE(running->done);
    EXPECT_EQ(*running->value, PhotoSource::custom);
    ASSERT_TRUE(changed);
    // The fake upload answers with its base address plus the file name, so this shows that the
    // answer reached the entity.
    EXPECT_EQ(changed->photoUrl(), "https://files.test/entity_custom_e1.png");
    EXPECT_EQ(changed->photoSource(), PhotoSource::custom);
    EXPECT_EQ(fakes.statistics, c.statistics);
    EXPECT_EQ(fakes.saved.size(), c.shouldSave ? 1u : 0u);
  }
}

// Three attempts leave the sheet open: a file that is no image, a cancelled dialog and a save that
// is refused. The first two stop before the upload.
TEST_F(PhotoOptionsSheetTest, AFailedPickOrARefusedSaveKeepsTheSheetOpen) {
  fakes.files({{"bad.png", "no picture"}, {"good.png", encodedImage("PNG")}});
  fakes.picker.path = fakes.dir.path() + "/bad.png";
  PhotoOptionsBottomSheet* sheet = open(store->entities().front(), PhotoSource::icon, true);
  tap(sheet->cards().back());
  advanceAndSettle(100);
  EXPECT_TRUE(fakes.uploads.empty());
  EXPECT_EQ(snackBarText(), "Failed to upload image. Please try again.");
  EXPECT_FALSE(running->done);

  fakes.picker.path = std::nullopt;  // cancelled
  tap(sheet->cards().back());
  advanceAndSettle(100);
  EXPECT_TRUE(fakes.uploads.empty());
  closeSheet();

  fakes.refuseSave = true;
  fakes.picker.path = fakes.dir.path() + "/good.png";
  sheet = open(store->entities().front(), PhotoSource::icon, true);
  tap(sheet->cards().back());
  advanceAndSettle(100);
  // The upload comes before the save, so it is recorded even though the save is refused. The
  // sheet's entity stays without a photo and the callback is not called.
  EXPECT_EQ(fakes.uploads.size(), 1u);
  EXPECT_EQ(snackBarText(), "Unable to save changes. Please try again later!");
  EXPECT_FALSE(running->done);
  EXPECT_FALSE(sheet->entity().photoUrl());
  EXPECT_FALSE(changed);
  closeSheet();
}

TEST_F(PhotoOptionsSheetTest, ADropAnywhereShowsTheCoverAndUploadsTheFile) {
  PhotoOptionsBottomSheet* sheet =
      open(person("a", "A", {contact("Al")}, "https://files.test/p.png"), PhotoSource::custom);
  // The drag events only point to this data, so it has to outlive both of them.
  const auto picture = fakes.files({{"a.bmp", encodedImage("BMP")}});
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, picture.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(sheet, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(sheet->isDragging());
  EXPECT_TRUE(sheet->dropCover()->isVisible());
  test::saveScreenshot(window.grab().toImage(), "photo_options_sheet_drop_cover");

  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, picture.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(sheet, &drop);
  // The drag state ends with the drop itself, before time is advanced for the upload.
  EXPECT_FALSE(sheet->isDragging());
  advanceAndSettle(500);
  ASSERT_EQ(fakes.uploads.size(), 1u);
  // A dropped bmp keeps its ending, unlike the JPG picked above.
  EXPECT_EQ(fakes.uploads[0].fileName, "entity_custom_a.bmp");
  EXPECT_EQ(*running->value, PhotoSource::custom);
}

TEST_F(PhotoOptionsSheetTest, Screenshot) {
  PhotoOptionsBottomSheet* sheet =
      open(person("a", "A", {contact("Al")}, "https://files.test/p.png"), PhotoSource::custom);
  advanceAndSettle(300);
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "photo_options_sheet");
  // Every card is drawn on the sheet, whose surface reaches the window's bottom edge.
  const QColor surface = test::pixelAt(shot, QPoint(window.width() / 2, window.height() - 2));
  // Without cards the loop below would pass without checking anything.
  ASSERT_FALSE(sheet->cards().empty());
  for (SelectionCard* card : sheet->cards())
    EXPECT_TRUE(test::showsInk(shot, window, card, surface, 0.01));
}

}  // namespace
}  // namespace meridale
