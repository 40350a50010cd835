// The search results of a long list: only the rows near the view exist, yet scrolling and the
// keyboard reach every result.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "app/pages/home/home_search.h"
#include "app/pages/home/tests/home_page_fixture.h"
#include "app/ui/entity_card/entity_card.h"

namespace meridale {
namespace {

using namespace home_test;

constexpr int kCrowd = 120;
// The 400x760 window shows about six rows; those half a view above and below are made too.
constexpr qsizetype kMostRows = 16;

class CrowdedHomePageTest : public HomePageTest {
 protected:
  CrowdedHomePageTest() : HomePageTest(true, true, kCrowd) {}

  SearchBodyView& enterSearch() {
    HomePage& shown = open();
    QTest::mouseClick(shown.searchField(), Qt::LeftButton);
    settle(HomePage::kSwitchMs + 50);
    return *shown.searchBody();
  }
  // The rows made (EntityItemView has no meta-object of its own for findChildren).
  static qsizetype madeRows(const SearchBodyView& body) {
    qsizetype rows = 0;
    for (QWidget* child : body.findChildren<QWidget*>())
      if (dynamic_cast<EntityItemView*>(child)) ++rows;
    return rows;
  }
  // The index among `found` of the result that holds `widget`, or -1.
  static int resultOf(QWidget* widget, const std::vector<std::string>& found) {
    for (; widget; widget = widget->parentWidget())
      if (auto* row = dynamic_cast<EntityItemView*>(widget)) {
        const auto at = std::find(found.begin(), found.end(), row->entity().id());
        return at == found.end() ? -1 : int(at - found.begin());
      }
    return -1;
  }
};

TEST_F(CrowdedHomePageTest, SearchMakesOnlyTheRowsNearTheViewAndScrollsToTheLast) {
  SearchBodyView& body = enterSearch();
  const std::vector<std::string> found = body.shownEntityIds();
  ASSERT_EQ(found.size(), size_t(kCrowd + 3));
  EXPECT_LE(madeRows(body), kMostRows);
  ASSERT_NE(body.rowFor(found.front()), nullptr);
  EXPECT_EQ(body.rowFor(found.back()), nullptr);

  // The scroll range covers every result, made or not.
  QScrollBar* bar = body.scrollArea()->verticalScrollBar();
  const int rowHeight = body.rowFor(found.front())->height();
  EXPECT_GE(body.scrollArea()->widget()->height(), int(found.size()) * rowHeight);

  bar->setValue(bar->maximum());
  settle();
  EntityItemView* last = body.rowFor(found.back());
  ASSERT_NE(last, nullptr);
  ASSERT_NE(last->card(), nullptr);
  EXPECT_TRUE(last->isVisible());
  const int top = last->mapTo(body.scrollArea()->viewport(), QPoint()).y();
  EXPECT_GE(top, 0);
  EXPECT_LE(top + last->height(), body.scrollArea()->viewport()->height());
  EXPECT_EQ(body.rowFor(found.front()), nullptr);
  EXPECT_LE(madeRows(body), kMostRows);

  // A keystroke that finds one result brings its row back into view.
  page().searchField()->setText("Cleo");
  settle();
  ASSERT_NE(body.rowFor(body.shownEntityIds().front()), nullptr);
  EXPECT_NE(body.rowFor(body.shownEntityIds().front())->card(), nullptr);
  EXPECT_LE(madeRows(body), kMostRows);
}

TEST_F(CrowdedHomePageTest, TabWalksTheResultsInOrderToTheLastAndKeepsItsFocus) {
  SearchBodyView& body = enterSearch();
  const std::vector<std::string> found = body.shownEntityIds();
  EntityCard* first = body.rowFor(found.front())->card();
  ASSERT_NE(first, nullptr);
  QWidget* control = nullptr;
  for (QWidget* child : first->findChildren<QWidget*>())
    if (child->focusPolicy() & Qt::TabFocus) {
      control = child;
      break;
    }
  ASSERT_NE(control, nullptr);
  control->setFocus(Qt::TabFocusReason);

  int reached = 0;
  qsizetype mostRows = 0;
  for (int press = 0; press < 10 * kCrowd && reached < int(found.size()) - 1; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle(0);
    const int at = resultOf(QApplication::focusWidget(), found);
    ASSERT_GE(at, reached) << "Tab left the results or went back, press " << press;
    ASSERT_LE(at, reached + 1) << "Tab skipped a result, press " << press;
    reached = at;
    mostRows = std::max(mostRows, madeRows(body));
  }
  EXPECT_EQ(reached, int(found.size()) - 1);
  EXPECT_LE(mostRows, kMostRows);

  // Scrolled away by the wheel, the focused row stays where it belongs.
  QWidget* focused = QApplication::focusWidget();
  body.scrollArea()->verticalScrollBar()->setValue(0);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_NE(body.rowFor(found.back()), nullptr);
  EXPECT_NE(body.rowFor(found.front()), nullptr);
  EXPECT_LE(madeRows(body), kMostRows + 2);
  // Shift+Tab from there goes back to the result before it, made again on the way.
  QTest::keyClick(focused, Qt::Key_Backtab);
  settle(0);
  EXPECT_EQ(resultOf(QApplication::focusWidget(), found), int(found.size()) - 2);
}

}  // namespace
}  // namespace meridale
