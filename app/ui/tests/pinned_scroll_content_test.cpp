/*
 * Checks the scrolling list with a pinned header, draggable rows and focus handling by comparing
 * widget positions with sums over row heights. Most tests build a PinnedListFixture of rows 100
 * pixels high, so without a header row i starts at i * 100. Drags are driven by beginDrag(),
 * moveDrag() and endDrag() with global points, and the dropped signal reports the old and new
 * index. Slides and edge scrolling run on a manual clock, so they move only when a test advances
 * it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/ui/kit/pinned_scroll_content.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/kit/wrap_if.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {
namespace {

// A row of a fixed height, named for the checks.
QWidget* pinnedTestRow(const QString& name, int height = 100) {
  auto* row = new QLabel(name);
  row->setObjectName(name);
  row->setFixedHeight(height);
  return row;
}

struct PinnedListFixture {
  explicit PinnedListFixture(int rowCount, int viewHeight = 300) {
    AncestorLookup::provide(&view, &clock);
    view.resize(400, viewHeight);
    std::vector<QWidget*> rows;
    // Rows are named A, B, C and so on in their starting order.
    for (int i = 0; i < rowCount; ++i) rows.push_back(pinnedTestRow(QString(QChar('A' + i))));
    view.setRows(rows);
    view.show();
  }
  QWidget* row(int i) const { return view.rows()[i]; }
  // The global point at `y` in the view's visible area, mid-width.
  QPoint at(int y) const { return view.viewport()->mapToGlobal(QPoint(200, y)); }

  // Declared before the view, which uses it by address, so it is destroyed after the view.
  ManualAnimationClock clock;
  PinnedScrollContent view;
};

TEST(ThumbReachSpacerTest, HeightIsAtLeast24AndWrapIfSkipsItsBuilder) {
  // Heights below 24, including the default, are lifted to 24; larger ones pass unchanged.
  EXPECT_EQ(ThumbReachSpacer::heightOf(), 24);
  EXPECT_EQ(ThumbReachSpacer::heightOf(10), 24);
  EXPECT_EQ(ThumbReachSpacer::heightOf(180), 180);
  EXPECT_EQ(ThumbReachSpacer(180).height(), 180);

  QWidget child;
  bool built = false;
  const auto wrapper = [&](QWidget* c) {
    built = true;
    return c;
  };
  // When the condition is false the child itself comes back and the wrapper is not called.
  EXPECT_EQ(wrapIf(false, &child, wrapper), &child);
  EXPECT_FALSE(built);
}

TEST(PinnedScrollContentTest, HeaderStaysAtTheTopWhileRowsPassUnderIt) {
  PinnedListFixture list(6);
  list.view.setHeader(pinnedTestRow("header", 80));
  list.view.setFooter(new ThumbReachSpacer(180));
  // That is 860 pixels in a view of 300, leaving a scroll range of 560, so each offset below can
  // be reached.
  EXPECT_EQ(list.view.widget()->height(), 80 + 600 + 180);
  for (int offset : {0, 40, 200}) {
    SCOPED_TRACE(offset);
    list.view.verticalScrollBar()->setValue(offset);
    QWidget* header = list.view.header();
    // The header has to move down within the content by the scroll offset to stay at viewport y 0.
    EXPECT_EQ(header->mapTo(list.view.viewport(), QPoint(0, 0)).y(), 0);
    EXPECT_EQ(header->height(), 80);
    // The rows keep their slots: they scroll on under the header.
    EXPECT_EQ(list.row(0)->y(), 80);
    EXPECT_EQ(list.row(0)->mapTo(list.view.viewport(), QPoint(0, 0)).y(), 80 - offset);
    // Painted over the rows.
    EXPECT_EQ(list.view.widget()->childAt(10, offset + 10), header);
  }
}

TEST(PinnedScrollContentTest, ShrunkenRowTakesNoSpaceAndKeepsItsPlace) {
  PinnedListFixture list(0);
  auto* box = new HeightFactorBox(pinnedTestRow("A"));
  list.view.setRows({box, pinnedTestRow("B")});
  box->setHeightFactor(0.5);
  // Lets the posted layout events run, so the new height is in place before it is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(box->height(), 50);
  // The child keeps its full 100 pixels inside a box of 50, so it starts at (50 - 100) / 2 = -25.
  EXPECT_EQ(box->child()->y(), -25);  // centred and clipped
  box->setHeightFactor(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(list.row(1)->y(), 0);
  // A row shrunk to nothing still counts as a row, so the indexes of the others do not change.
  EXPECT_EQ(list.view.rows().size(), 2u);
}

TEST(PinnedScrollContentTest, DropReportsOldAndNewIndex) {
  struct Case {
    const char* name;
    int from;
    int toY;  // pointer's final y in the view, grabbed at the row's middle
    int newIndex;
  };
  // The new index is the row's place in the finished order: the first of three rows dropped last
  // reports 2, not 3. A row put back in its own place still reports a drop.
  const Case cases[] = {
      {"first below last", 0, 280, 2},
      {"last above first", 2, 10, 0},
      {"first back in place", 0, 60, 0},
      {"middle one down", 1, 260, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 400-pixel view holds the 300 pixels of rows with room to spare, so no scrolling disturbs
    // the positions.
    PinnedListFixture list(3, 400);
    QSignalSpy spy(&list.view, &PinnedScrollContent::dropped);
    list.view.beginDrag(list.row(c.from), list.at(c.from * 100 + 50));
    // Moves in steps of at most 10 pixels, the last one shortened to land exactly on toY. From 50
    // to 280 that takes 23 steps; the loop stops before reporting toY itself, which the call after
    // it does.
    for (int y = c.from * 100 + 50; y != c.toY;
         y += (c.toY > y ? 1 : -1) * std::min(10, std::abs(c.toY - y)))
      list.view.moveDrag(list.at(y));
    list.view.moveDrag(list.at(c.toY));
    list.clock.advance(PinnedScrollContent::kSlideMs);
    list.view.endDrag();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), c.from);
    EXPECT_EQ(spy[0][1].toInt(), c.newIndex);
  }
}

TEST(PinnedScrollContentTest, DraggedRowFollowsThePointerAndOthersSlideAside) {
  PinnedListFixture list(3, 400);
  list.view.beginDrag(list.row(0), list.at(50));
  list.view.moveDrag(list.at(170));
  // Grabbed 50 pixels below its top, the row sits at 170 - 50 = 120.
  EXPECT_EQ(list.row(0)->y(), 120);
  // B slides up into A's slot over the slide time, not at once.
  list.clock.advance(PinnedScrollContent::kSlideMs / 2);
  EXPECT_GT(list.row(1)->y(), 0);
  EXPECT_LT(list.row(1)->y(), 100);
  list.clock.advance(PinnedScrollContent::kSlideMs);
  EXPECT_EQ(list.row(1)->y(), 0);
  EXPECT_EQ(list.row(2)->y(), 200);
  // The clock is not advanced after this, so the rows have to be back at once and not by sliding.
  list.view.endDrag();
  // Without a new order from the owner every row goes back to its slot.
  EXPECT_EQ(list.row(0)->y(), 0);
  EXPECT_EQ(list.row(1)->y(), 100);
}

TEST(PinnedScrollContentTest, DragNearTheBottomEdgeScrolls) {
  PinnedListFixture list(10, 300);
  QSignalSpy spy(&list.view, &PinnedScrollContent::dropped);
  list.view.beginDrag(list.row(0), list.at(50));
  list.view.moveDrag(list.at(295));
  // The pointer stays still near the edge; time alone has to carry the view through its range of
  // 1000 - 300 = 700.
  list.clock.advance(2000);
  EXPECT_EQ(list.view.verticalScrollBar()->value(), list.view.verticalScrollBar()->maximum());
  list.view.endDrag();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][1].toInt(), 9);
}

TEST(PinnedScrollContentTest, ARowTakingTheFocusIsScrolledClearOfTheHeaderAndTheCover) {
  ManualAnimationClock clock;
  QWidget window;
  AncestorLookup::provide(&window, &clock);
  window.resize(400, 300);
  auto* view = new PinnedScrollContent(&window);
  view->setGeometry(0, 0, 400, 300);
  view->setHeader(pinnedTestRow("header", 50));
  std::vector<QWidget*> rows;
  for (int i = 0; i < 8; ++i) {
    auto* row = pinnedTestRow(QString::number(i));
    (new QPushButton("go", row))->setGeometry(10, 60, 80, 30);
    rows.push_back(row);
  }
  view->setRows(rows);
  // Room below the last row, as the home page leaves for its own card.
  view->setFooter(new ThumbReachSpacer(100));
  // Drawn over the view's lowest 100 pixels, as the home page's own card is.
  auto* cover = new QWidget(&window);
  cover->setGeometry(0, 200, 400, 100);
  view->setBottomCover(cover);
  window.show();
  rows[0]->findChild<QPushButton*>()->setFocus();

  const auto expectFocusedRowClear = [&](int index) {
    SCOPED_TRACE(index);
    // Asks the window for its focus widget, which works without the window being active. A failed
    // ASSERT leaves only this lambda, so the loops around it go on.
    ASSERT_TRUE(rows[index]->isAncestorOf(window.focusWidget()));
    const int top = rows[index]->mapTo(view->viewport(), QPoint(0, 0)).y();
    // The visible band runs from 50, under the header, to 200, where the cover starts. The last
    // row occupies 750 to 850 in the content; at the full scroll of 950 - 300 = 650 it shows at
    // 100 to 200, which fits only because of the footer's 100 pixels.
    EXPECT_GE(top, 50);
    EXPECT_LE(top + rows[index]->height(), 200);
  };
  for (int i = 1; i < 8; ++i) {
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    expectFocusedRowClear(i);
  }
  // Going back up tests the header side: a row coming in from above has to stop below it instead
  // of under it.
  for (int i = 6; i >= 0; --i) {
    QTest::keyClick(window.focusWidget(), Qt::Key_Backtab);
    expectFocusedRowClear(i);
  }
}

}  // namespace
}  // namespace meridale
