/*
 * Drives the coordinate dialog in a shown window, inside the bottom sheet the app uses, and checks
 * what it would write. Writes go to a function given by the test, by default one that records the
 * entity and returns `answer`. Animations follow the fixture's clock, so a test acts, calls
 * `settle` and only then checks. The cases run from the bare text check through saving and
 * deleting to the tile that opens the dialog and its help.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/pages/entity/details/coordinates/chip_flow_text.h"
#include "app/pages/entity/details/coordinates/coordinate_input_dialog.h"
#include "app/pages/entity/details/tests/details_fixture.h"
#include "app/pages/entity/details/tiles/entity_detail_tiles.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {
namespace {

using namespace details_test;

class CoordinateDialogTest : public DetailsFixture {
 protected:
  CoordinateDialogTest() {
    window.resize(400, 700);
    window.show();
    // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Opens the dialog in the shared sheet, writing through `write` (the recording fake when
  // none is given).
  CoordinateInputDialog* open(LocationModelPtr location,
                              std::function<QCoro::Task<bool>(Entity)> write = {}) {
    if (!write) write = [this](Entity entity) { return record(std::move(entity)); };
    const Entity entity = entityAt(location);
    auto* dialog = new CoordinateInputDialog(entity, location->latitude(), location->longitude(),
                                             box, &window, {.updateEntity = std::move(write)});
    // Detached, as the test has to go on while the sheet is open.
    startDetached(showStupidBottomSheet([dialog] { return dialog; }, &window,
                                        {.originateAboveBottomViewInset = true}));
    // Runs the entry animation to its end, so the caller gets a dialog in a sheet at rest.
    settle(StupidBottomSheet::kEnterMs);
    return dialog;
  }

  // Stores the entity before it answers, so a test with `answer` false could still see what was
  // sent.
  QCoro::Task<bool> record(Entity entity) {
    written.push_back(std::move(entity));
    co_return answer;
  }

  // The first pass lets posted work start its animations before the clock moves. The repeated
  // passes follow chains in which one finished step posts the next. Deferred deletions are sent
  // explicitly, since `processEvents` may leave them waiting and closed widgets would still be
  // found.
  void settle(qint64 ms = 0) {
    QCoreApplication::processEvents();
    clock.advance(ms);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Passes over entries that are closing, so null means that no sheet is open or that the last one
  // is on its way out.
  ModalEntry* sheet() {
    const auto entries = OverlayHost::of(&window)->entries();
    for (QWidget* entry : entries)
      if (auto* modal = qobject_cast<ModalEntry*>(entry); modal && !modal->isClosing())
        return modal;
    return nullptr;
  }

  static void tap(QWidget* button) {
    auto* target = dynamic_cast<KitButtonTarget*>(button);
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_TRUE(target);
    target->simulateTap();
  }

  std::vector<Entity> written;
  bool answer = true;
};

// The count of numbers is checked before their ranges, and blanks count as no input. The limits
// themselves are allowed: 90 and 180 pass with either sign, while 91 and 180.5 do not. Words
// around two numbers do no harm.
TEST_F(CoordinateDialogTest, ValidationInItsOrder) {
  const AppLocalizations& texts = AppLocalizations::of(&window);
  const AppNumberFormat latin("en", NumberingSystem::latin);
  const struct {
    const char* text;
    std::optional<QString> complaint;
  } cases[] = {
      {"", "Please enter coordinates."},
      {"   ", "Please enter coordinates."},
      {"12", "Less than two numbers found."},
      {"1, 2, 3", "More than two numbers found."},
      {"91, 10", "Latitude must be between -90 and 90."},
      {"45, 180.5", "Longitude must be between -180 and 180."},
      {"-90, 180", std::nullopt},
      {"90, -180", std::nullopt},
      {"The tower stands at 48.8584 N and 2.2945 E.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CoordinateInputDialog::validateCoordinates(c.text, texts, latin), c.complaint);
  }
  // The input keeps its Latin digits; only the limits in the complaint follow the number format.
  const AppNumberFormat arabic("ar", NumberingSystem::arabicIndic);
  EXPECT_EQ(CoordinateInputDialog::validateCoordinates("91, 10", texts, arabic),
            QString("Latitude must be between -٩٠ and ٩٠."));
  EXPECT_EQ(CoordinateInputDialog::validateCoordinates("1, 181", texts, arabic),
            QString("Longitude must be between -١٨٠ and ١٨٠."));
}

TEST_F(CoordinateDialogTest, APastedSentenceStoresItsTwoNumbers) {
  CoordinateInputDialog* dialog =
      open(place("Chicago", "America/Chicago", std::nullopt, std::nullopt));
  EXPECT_TRUE(dialog->controller()->text().isEmpty());
  EXPECT_FALSE(dialog->deleteButton()) << "nothing to remove";
  // The commas inside the sentence and the dots right after the last number must not be read as
  // part of a number. The first number is the latitude, the second the longitude.
  dialog->controller()->setText(
      "...latitude of Chicago, IL, USA is 41.881832, and the longitude is -87.623177...");
  tap(dialog->saveButton());
  settle();
  ASSERT_EQ(written.size(), 1u);
  const LocationModel& stored = *written.front().userLocation();
  EXPECT_EQ(stored.type(), "geoname");
  EXPECT_DOUBLE_EQ(*stored.latitude(), 41.881832);
  EXPECT_DOUBLE_EQ(*stored.longitude(), -87.623177);
  EXPECT_FALSE(sheet()) << "a save closes the sheet";
  EXPECT_TRUE(window.findChildren<SnackBar*>().isEmpty());
}

// Tries both ways to submit, the button with an empty field and the Return key with a latitude out
// of range. The second complaint replaces the first, and the sheet stays open for a correction.
TEST_F(CoordinateDialogTest, InvalidInputWritesNothing) {
  CoordinateInputDialog* dialog = open(place("Oslo", "Europe/Oslo", std::nullopt, std::nullopt));
  tap(dialog->saveButton());
  settle();
  EXPECT_EQ(dialog->errorText(), "Please enter coordinates.");
  dialog->controller()->setText("91, 10");
  QTest::keyClick(dialog->controller(), Qt::Key_Return);
  settle();
  EXPECT_EQ(dialog->errorText(), "Latitude must be between -90 and 90.");
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(sheet());
}

TEST_F(CoordinateDialogTest, DeleteRemovesBothAndSavingLocksTheOtherActions) {
  // Holds the write unanswered until the test completes it, so the locked state in between can be
  // checked.
  Completer<bool> verdict;
  CoordinateInputDialog* dialog =
      open(place("Paris", "Europe/Paris", 48.8566, 2.3522), [&](Entity entity) {
        written.push_back(std::move(entity));
        return verdict.future();
      });
  EXPECT_EQ(dialog->controller()->text(), "48.8566, 2.3522");
  ASSERT_TRUE(dialog->deleteButton());
  tap(dialog->deleteButton()->well());
  settle();
  EXPECT_TRUE(dialog->isSaving());
  EXPECT_FALSE(dialog->cancelButton()->hasAction());
  EXPECT_FALSE(dialog->deleteButton()->options().onPressed);
  EXPECT_TRUE(dialog->saveButton()->isLoading());
  // The write has been called already, though its answer is still open.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_FALSE(written.front().userLocation()->latitude());
  EXPECT_FALSE(written.front().userLocation()->longitude());

  // The store refused the write: the sheet closes and says so.
  verdict.complete(false);
  settle();
  EXPECT_FALSE(sheet());
  const auto snacks = window.findChildren<SnackBar*>();
  ASSERT_EQ(snacks.size(), 1);
  EXPECT_EQ(snacks.front()->text(), "Unable to save changes. Please try again later!");
}

TEST_F(CoordinateDialogTest, TheEditableTileOpensTheDialogWithItsCoordinates) {
  // False makes the tile editable. This dialog does not come from `open`, so its writes would not
  // reach `written`; the test therefore only cancels.
  auto* tile = new EntityDetailsCoordinatesTile(
      entityAt(place("Paris", "Europe/Paris", 48.8566, 2.3522)), false, box, &window);
  tile->setGeometry(0, 0, 400, 42);
  tile->show();
  tap(tile->findChild<VellWell*>());
  settle(StupidBottomSheet::kEnterMs);
  ASSERT_TRUE(sheet());
  auto* dialog = sheet()->findChild<CoordinateInputDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->controller()->text(), "48.8566, 2.3522");
  test::saveScreenshot(window.grab().toImage(), "coordinates_dialog");
  tap(dialog->cancelButton());
  settle();
  EXPECT_FALSE(sheet());
}

TEST_F(CoordinateDialogTest, HelpSteps) {
  const struct {
    const char16_t* locale;
    QString stepOne;
    QString stepTwo;
  } cases[] = {
      {u"en", "1.", "2."},
      {u"ar", "١.", "٢."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.locale).toStdString());
    // Set before the dialog opens, so that its texts are made in this language.
    scope->setLocale(AppLocale(c.locale));
    CoordinateInputDialog* dialog = open(place("Dubai", "Asia/Dubai", std::nullopt, std::nullopt));
    startDetached(dialog->showInputInformation());
    settle(500);
    auto* help = window.findChild<ChipFlowText*>();
    ASSERT_TRUE(help);
    const QList<ChipFlowPiece>& pieces = help->pieces();
    // The help is one flat list: pieces 0 to 4 form the first step and 5 to 10 the second, so the
    // indexes below depend on this count.
    ASSERT_EQ(pieces.size(), 11);
    EXPECT_TRUE(pieces[0].text.startsWith(c.stepOne)) << pieces[0].text.toStdString();
    EXPECT_TRUE(pieces[5].text.startsWith(c.stepTwo));
    EXPECT_TRUE(pieces[1].chip && pieces[3].chip && pieces[8].chip && pieces[10].chip);
    EXPECT_TRUE(pieces[6].bold);
    // Compared as a string view, because two `char16_t` pointers would compare addresses and not
    // text.
    if (c.locale == std::u16string_view(u"en"))
      test::saveScreenshot(window.grab().toImage(), "coordinates_help");
    // Closes the help before the dialog beneath it and lets each finish, so the next language
    // starts with an empty window and cannot find the old help text.
    ModalEntry::closeFrom(help, {});
    settle(500);
    ModalEntry::closeFrom(dialog, {});
    settle(500);
  }
}

}  // namespace
}  // namespace meridale
