/*
 * Opens sheets, dialogs, alerts and snack bars over a page of 320 by 400 and checks where they
 * lie, what closes them and what result they give. Opening a modal returns a task, closing it from
 * its content or dismissing it settles the result, and the test then runs the task to read it.
 * Animations follow a manual clock found through the window, so a test advances it before it looks
 * at positions or taps. A second fixture with a single button on the page serves the tests of
 * keyboard focus and accessibility.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sheets/bottom_sheet.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/alert_panel.h"
#include "app/ui/update/alert_question.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// A block of one colour with a chosen height, so a test can tell by a pixel what lies there and
// work out the edges of a sheet.
class SheetBlock : public QWidget {
 public:
  SheetBlock(QColor color, int height) : m_color(color), m_height(height) {
    // A child widget does not paint its palette's window colour by itself; without this the block
    // would be see-through.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
  }
  QSize sizeHint() const override { return {100, m_height}; }

 private:
  QColor m_color;
  int m_height;
};

// Gives each test a visible window filled by a white page, with the manual clock in place.
struct SheetFixture : ::testing::Test {
  SheetFixture() {
    // Widgets below the window look the clock up through their ancestors, so it is provided before
    // anything that animates is opened.
    AncestorLookup::provide(&window, &clock);
    window.resize(320, 400);
    auto* layout = new QVBoxLayout(&window);
    // Without margins the page covers the window exactly, and page and window coordinates agree.
    layout->setContentsMargins(0, 0, 0, 0);
    page = new SheetBlock(Qt::white, 400);
    layout->addWidget(page);
    window.show();
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  ManualAnimationClock clock;
  QWidget* page;
};

TEST_F(SheetFixture, BottomSheetOverPageWithBarrierReturnsItsResult) {
  auto* content = new SheetBlock(Qt::red, 120);
  auto task = BottomSheet::show(page, content);
  // Long enough for the sheet to arrive; the geometry checked below is the final one.
  clock.advance(300);
  const QImage shot = window.grab().toImage();
  shot.save(qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", test::tempRoot()) +
            "/bottom_sheet.png");
  // The barrier dims the page; the sheet sits at the bottom, 120 high.
  const QColor dimmed = shot.pixelColor(160, 100);
  // White has a lightness of 255, so the range from 90 to 140 means that the barrier takes away
  // roughly half, between 45 and 65 %.
  EXPECT_LT(dimmed.lightness(), 140);
  EXPECT_GT(dimmed.lightness(), 90);
  // The sheet covers 280 to 400. y 340 is inside it, and y 270, checked next, is just above its
  // top edge.
  EXPECT_EQ(shot.pixelColor(160, 340), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(160, 270), dimmed);

  // A tap on the content does not close it; closing from inside hands the result over.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 340));
  // The entry is found from the content, so code inside a sheet can close it without holding a
  // pointer to it. True here also shows that the tap before did not remove the entry.
  EXPECT_TRUE(ModalEntry::closeFrom(content, 42));
  EXPECT_EQ(test::runTask(std::move(task)), QVariant(42));
  clock.advance(300);
  // An object given to deleteLater() waits for an event loop, which the test does not run, so the
  // pending deletions are delivered by hand before the entries are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(OverlayHost::of(page)->entries().isEmpty());
}

TEST_F(SheetFixture, BarrierTapDismissesUnlessNotDismissible) {
  ModalEntry::Options fixed;
  fixed.dismissible = false;
  auto* content = new SheetBlock(Qt::blue, 100);
  auto task = BottomSheet::show(page, content, fixed);
  clock.advance(300);
  // The sheet covers 300 to 400, so y 50 is on the barrier. The event goes to the window and not
  // to a widget, so Qt picks the target as it does for a real tap.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 50));
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  ASSERT_EQ(OverlayHost::of(page)->entries().size(), 1);
  EXPECT_FALSE(qobject_cast<ModalEntry*>(OverlayHost::of(page)->entries()[0])->isClosing());
  // A sheet that cannot be dismissed still closes from inside. It has to go before the next one
  // opens, or it would lie over the page too; its task is run at the end.
  ModalEntry::closeFrom(content, {});

  auto dismissible = BottomSheet::show(page, new SheetBlock(Qt::blue, 100));
  clock.advance(300);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 50));
  // A dismissed sheet gives an invalid QVariant, which tells it apart from one closed with a
  // value.
  EXPECT_FALSE(test::runTask(std::move(dismissible)).isValid());
  test::runTask(std::move(task));
}

TEST_F(SheetFixture, DraggingTheSheetDownDismissesIt) {
  auto task = BottomSheet::show(page, new SheetBlock(Qt::green, 100));
  clock.advance(300);
  QWindow* w = window.windowHandle();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(160, 320));
  QTest::mouseMove(w, QPoint(160, 350));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(160, 350));  // 30 %: springs back
  clock.advance(300);
  // value(0) gives null for an empty list where [0] would be out of range, so the check below
  // reports a missing sheet instead of crashing.
  auto* sheet = qobject_cast<ModalEntry*>(OverlayHost::of(page)->entries().value(0));
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->isClosing());
  // Back at its resting place: the window's 400 less the sheet's height of 100.
  EXPECT_EQ(sheet->panelWidget()->y(), 300);
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(160, 320));
  // 70 of 100 this time, far enough to dismiss on release, where the 30 above was not.
  QTest::mouseMove(w, QPoint(160, 390));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(160, 390));
  EXPECT_TRUE(sheet->isClosing());
  EXPECT_FALSE(test::runTask(std::move(task)).isValid());
}

TEST_F(SheetFixture, DialogAndSnackBar) {
  auto* content = new SheetBlock(Qt::yellow, 80);
  auto task = ModalDialog::show(page, content);
  clock.advance(300);
  const QImage shot = window.grab().toImage();
  // A dialog 80 high in the middle of 400 covers 160 to 240, so the window's centre shows its
  // colour.
  EXPECT_EQ(shot.pixelColor(160, 200), QColor(Qt::yellow));
  ModalEntry::closeFrom(content, "ok");
  EXPECT_EQ(test::runTask(std::move(task)), QVariant("ok"));

  SnackBar* bar = SnackBar::show(page, "Saved");
  // The bar deletes itself, and a QPointer turns null when that happens, while the plain pointer
  // would dangle.
  QPointer<SnackBar> alive(bar);
  EXPECT_GT(bar->y(), 300);
  clock.advance(SnackBar::kDisplayMs - 10);
  EXPECT_TRUE(alive->isVisible());
  // Together with the step before, this ends 10 ms after the display time, so the bar is seen 10
  // ms before its end and gone 10 ms after it.
  clock.advance(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(SheetFixture, AnAlertOfOneButtonAnswersTheKeysAndOfSeveralChoosesNone) {
  // Qt gives keyboard focus only within the active window, so focusWidget() would be of no use
  // without this.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  bool dismissed = false;
  // Declared before the panel is made, because the button's action captures it by reference. The
  // action reads it only when pressed, and by then it points to the panel.
  QPointer<AlertPanel> lone;
  lone = new AlertPanel("Linked", "Done.", {{"Dismiss", [&] {
                                               dismissed = true;
                                               ModalEntry::closeFrom(lone, {});
                                             }}});
  std::vector<AlertPanel::Action> two{{"Cancel", [] {}}, {"Delete", [] {}}};
  auto* pair = new AlertPanel("Delete?", "For good.", std::move(two));
  auto task = ModalDialog::show(page, lone);
  clock.advance(300);
  auto* dismiss = lone->findChild<VellTextButton*>("Dismiss");
  ASSERT_NE(dismiss, nullptr);
  // With a single answer there is nothing to choose wrongly, so its button takes the focus and
  // Return presses it.
  EXPECT_EQ(QApplication::focusWidget(), dismiss->well());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(dismissed);
  test::runTask(std::move(task));

  // Nobody is pointed at a destructive answer.
  auto other = ModalDialog::show(page, pair);
  clock.advance(300);
  for (const char* name : {"Cancel", "Delete"})
    EXPECT_FALSE(pair->findChild<VellTextButton*>(name)->well()->hasFocus()) << name;
  ModalEntry::closeFrom(pair, {});
  test::runTask(std::move(other));
}

// Each button answers its own way, and only the confirming one of a destructive question
// wears the error colours.
TEST_F(SheetFixture, AQuestionInAnAlertAnswersWithThePressedButton) {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(page);
  // Cancel and Delete are pressed in a destructive question and Keep in a plain one, so both
  // colourings and both answers come up.
  const struct {
    const char* press;
    bool destructive;
    bool answer;
  } cases[] = {{"Delete", true, true}, {"Cancel", true, false}, {"Keep", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    auto asking =
        askInAlert(page, {.objectName = "question",
                          .title = "Delete?",
                          .message = "For good.",
                          .answers = {{"Cancel", false}, {"Delete", true}, {"Keep", true}},
                          .destructive = c.destructive});
    clock.advance(300);
    // Found by the object name passed in above. Each pass closes its alert and runs its task
    // before the next one asks under the same name.
    auto* alert = window.findChild<AlertPanel*>("question");
    ASSERT_NE(alert, nullptr);
    for (const char* name : {"Cancel", "Delete", "Keep"}) {
      auto* button = alert->findChild<VellTextButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      // Keep answers true as well but stays plain, so the colour does not follow from the answer
      // alone.
      const bool red = c.destructive && QString(name) == "Delete";
      // Compares two truth values, so a button that wrongly wears the error colour fails just like
      // one that lacks it.
      EXPECT_EQ(button->options().backgroundColor == colors.error, red) << name;
    }
    alert->findChild<VellTextButton*>(c.press)->well()->simulateTap();
    clock.advance(300);
    EXPECT_EQ(test::runTask(std::move(asking)), c.answer);
  }
}

// The page's buttons at the bottom stay in reach while a message shows.
TEST_F(SheetFixture, SnackBarKeepsClearOfThePagesBottomButtons) {
  // Placed by hand and outside any layout: the lower button covers y 340 to 384 and the upper one
  // 290 to 334. Both are shown explicitly because the page is already visible.
  auto* lower = new QPushButton("Get Started", page);
  lower->setGeometry(16, 340, 288, 44);
  auto* upper = new QPushButton("Sign in", page);
  upper->setGeometry(16, 290, 288, 44);
  lower->show();
  upper->show();
  SnackBar* bar = SnackBar::show(page, "This verification link has already been used.");
  // Mapped into the window, as the buttons are below, so the rectangles can be compared whatever
  // parent the bar has.
  const QRect shown(bar->mapTo(&window, QPoint()), bar->size());
  for (const QPushButton* button : {lower, upper})
    EXPECT_FALSE(shown.intersects(QRect(button->mapTo(&window, QPoint()), button->size())))
        << button->text().toStdString();
  // Moving up to avoid the buttons must not push the bar beyond the top inset.
  EXPECT_GE(bar->y(), sheetTopInset());
  // Runs the bar's time out within the test.
  clock.advance(SnackBar::kDisplayMs);
}

TEST_F(SheetFixture, SnackBarKeepsClearOfAnOpenBottomSheet) {
  struct Case {
    const char* name;
    int sheetHeight;
  };
  // A sheet of 200 leaves half the window free above it; one that asks for 2000 cannot fit into
  // 400, so the bar has nowhere clear to go.
  for (const Case& c : {Case{"room above", 200}, Case{"no room above", 2000}}) {
    SCOPED_TRACE(c.name);
    auto* content = new SheetBlock(Qt::yellow, c.sheetHeight);
    auto task = showStupidBottomSheet([content] { return content; }, page);
    clock.advance(StupidBottomSheet::kEnterMs);
    // The content has to lie exactly two levels below the entry. The cast is not checked at run
    // time, so a change in how the sheet nests its content needs a change here.
    auto* sheet = static_cast<ModalEntry*>(content->parentWidget()->parentWidget());
    // The panel's geometry is relative to the entry; adding the entry's position brings it into
    // the coordinates used for the bar.
    const QRect panel = sheet->panelWidget()->geometry().translated(sheet->pos());
    SnackBar* bar = SnackBar::show(content, "Copied to Clipboard");
    // With room above, the bar must not touch the sheet. Without it, overlap is allowed, but the
    // bar has to end above the sheet's middle, away from the buttons at its bottom.
    if (c.sheetHeight < 300)
      EXPECT_FALSE(bar->geometry().intersects(panel)) << "covers the sheet's buttons";
    else
      EXPECT_LT(bar->geometry().bottom(), panel.center().y()) << "over the sheet's buttons";
    EXPECT_GE(bar->y(), sheetTopInset());
    sheet->close();
    // One step covers both the bar's display time and the closing of the sheet, so the next case
    // starts afresh.
    clock.advance(SnackBar::kDisplayMs);
    test::runTask(std::move(task));
  }
}

// The result task must end even when the entry goes without being closed (its window
// is destroyed while it is open).
TEST(SheetLifetimeTest, ResultTaskEndsWhenTheWindowGoesWhileOpen) {
  for (bool dialog : {false, true}) {
    // On the heap because the test destroys it halfway, before the clock it uses goes out of
    // scope.
    auto* window = new QWidget;
    ManualAnimationClock clock;
    AncestorLookup::provide(window, &clock);
    window->resize(320, 400);
    auto* page = new QWidget(window);
    page->resize(320, 400);
    window->show();
    auto task = dialog ? ModalDialog::show(page, new QLabel("x"))
                       : BottomSheet::show(page, new QLabel("x"));
    clock.advance(300);
    bool ended = false;
    // The task and the flag are passed as parameters and not captured: parameters are kept in the
    // coroutine's frame, while captures would go with the temporary lambda at the end of this
    // statement. The flag is a reference, so it has to outlive the coroutine.
    auto watch = [](QCoro::Task<QVariant> t, bool& flag) -> QCoro::Task<> {
      co_await t;
      flag = true;
    }(std::move(task), ended);
    // The modal is still open and nobody has closed it; its destruction alone has to let the
    // waiting coroutine go on.
    delete window;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended) << (dialog ? "dialog" : "sheet");
  }
}

TEST_F(SheetFixture, ModalFollowsTheWindowWhenItIsResized) {
  auto* content = new SheetBlock(Qt::yellow, 80);
  auto task = ModalDialog::show(page, content);
  clock.advance(300);
  window.resize(600, 700);
  QCoreApplication::processEvents();
  auto* entry = qobject_cast<ModalEntry*>(OverlayHost::of(page)->entries().value(0));
  ASSERT_TRUE(entry);
  // The barrier covers the whole window and the dialog stays centred.
  EXPECT_EQ(entry->geometry(), QRect(0, 0, 600, 700));
  // The dialog covers 310 to 389, and QRect::center() rounds (310 + 389) / 2 down to 349, hence
  // the - 1.
  EXPECT_EQ(entry->panelWidget()->geometry().center().y(), 350 - 1);
  ModalEntry::closeFrom(content, {});
  test::runTask(std::move(task));
}

TEST_F(SheetFixture, TapOnARisingSheetDoesNotDismissIt) {
  auto task = BottomSheet::show(page, new SheetBlock(Qt::green, 120));
  clock.advance(50);  // a fifth of the way up: the panel's top is at 376
  auto* sheet = qobject_cast<ModalEntry*>(OverlayHost::of(page)->entries().value(0));
  ASSERT_TRUE(sheet);
  // Makes sure that the tap at y 395 lands on the sheet; if it were still lower, the tap would hit
  // the barrier and test something else.
  ASSERT_LT(sheet->panelWidget()->y(), 390);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 395));
  EXPECT_FALSE(sheet->isClosing());
  ModalEntry::closeFrom(sheet->content(), 1);
  test::runTask(std::move(task));
}

// A window whose page holds one button, with a modal opened over it.
class SheetFocusTest : public ::testing::Test {
 protected:
  // SetUp() and not a constructor, since the ASSERT below may only be used in a function that
  // returns void. The window has to be active, not just visible, for focus to work.
  void SetUp() override {
    AncestorLookup::provide(&window, &clock);
    window.resize(320, 400);
    auto* layout = new QVBoxLayout(&window);
    pageButton = new QPushButton("page");
    layout->addWidget(pageButton);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QWidget window;
  ManualAnimationClock clock;
  QPushButton* pageButton = nullptr;
};

// Keyboard focus stays inside an open modal: Tab never reaches the page under the barrier.
TEST_F(SheetFocusTest, TabStaysInsideTheModal) {
  // Gives the page the focus first, so that there is something to return to when the modal closes.
  pageButton->setFocus();

  // Content that names no control for the keys: the modal holds them until Tab, and is no stop
  // of its own after that (a reader would find it unnamed).
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  auto* first = new QPushButton("first");
  auto* second = new QPushButton("second");
  rows->addWidget(first);
  rows->addWidget(second);
  auto task = ModalDialog::show(pageButton, content);
  clock.advance(300);
  QList<QWidget*> visited;
  for (int i = 0; i < 4; ++i) {
    // The key goes to whatever has the focus at that moment: the modal itself in the first round,
    // then the button reached by the round before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget();
  }
  // After the last button the focus wraps round to the first; neither the page's button nor the
  // modal itself appears among the stops.
  EXPECT_EQ(visited, (QList<QWidget*>{first, second, first, second}));
  ModalEntry::closeFrom(content, {});
  // Checked before the clock moves on, so the focus returns as soon as closing begins and not when
  // the animation ends.
  EXPECT_EQ(QApplication::focusWidget(), pageButton) << "focus goes back on close";
  test::runTask(std::move(task));
}

// A modal that holds the keys itself is what a reader hears: a dialog named by its content's
// name, or else by the first text it shows.
TEST_F(SheetFocusTest, AModalHoldingTheKeysReadsAsADialogNamedByItsContent) {
  // The first pass leaves the content unnamed and expects the fallback; the second names it and
  // expects that name to win over the text shown.
  for (const QString& given : {QString(), QStringLiteral("Time of the call")}) {
    pageButton->setFocus();
    auto* content = new QWidget;
    content->setAccessibleName(given);
    auto* rows = new QVBoxLayout(content);
    // A label with only a blank comes first, to check that it is passed over and the next label
    // gives the name.
    rows->addWidget(new QLabel(" "));
    rows->addWidget(new QLabel("Pick a time"));
    rows->addWidget(new QPushButton("OK"));
    auto task = ModalDialog::show(pageButton, content);
    clock.advance(300);
    QWidget* focus = QApplication::focusWidget();
    // The OK button does not get the focus by itself; the modal holds it, and so it is the modal's
    // own description that is read out.
    ASSERT_TRUE(qobject_cast<ModalEntry*>(focus));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focus);
    EXPECT_EQ(node->role(), QAccessible::Dialog);
    EXPECT_EQ(node->text(QAccessible::Name), given.isEmpty() ? QString("Pick a time") : given);
    EXPECT_TRUE(node->state().modal);
    ModalEntry::closeFrom(content, {});
    test::runTask(std::move(task));
  }
}

}  // namespace
}  // namespace meridale
