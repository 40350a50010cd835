/*
 * Checks that keyboard focus stays on a usable control when the window or its content changes
 * beneath it. The fixture attaches a WindowFocusKeeper to a window with stacked pages. Each test
 * puts the focus on a button, disturbs it and then relies on tabWorks to judge where the focus
 * went and whether Tab still moves it.
 */
#include "app/window/window_focus_keeper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace meridale {
namespace {

// A window with two pages of three buttons each, the first page shown.
class WindowFocusKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 300);
    auto* layout = new QVBoxLayout(&window);
    pages = new QStackedWidget(&window);
    layout->addWidget(pages);
    for (QWidget** page : {&first, &second}) {
      *page = new QWidget;
      auto* column = new QVBoxLayout(*page);
      for (int i = 0; i < 3; ++i) column->addWidget(new QPushButton(QString::number(i), *page));
      pages->addWidget(*page);
    }
    new WindowFocusKeeper(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // findChildren lists the buttons in the order they were added, so i matches the button's text;
  // only 0 to 2 exist.
  QPushButton* button(QWidget* page, int i) { return page->findChildren<QPushButton*>()[i]; }

  // The focus is on a shown control of the window, and Tab moves it on.
  ::testing::AssertionResult tabWorks() {
    // Runs the event loop briefly, so that focus changes still queued take effect before they are
    // judged.
    QTest::qWait(20);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != &window || !focus->isVisible())
      return ::testing::AssertionFailure()
             << "the focus is on " << (focus ? "a hidden control" : "nothing");
    QTest::keyClick(QApplication::activeWindow() ? QApplication::activeWindow() : &window,
                    Qt::Key_Tab);
    if (QApplication::focusWidget() == focus)
      return ::testing::AssertionFailure() << "Tab did not move the focus";
    return ::testing::AssertionSuccess();
  }

  // Owns the pages and buttons through Qt's parent chain; the pointers below only refer to them.
  QWidget window;
  QStackedWidget* pages = nullptr;
  QWidget* first = nullptr;
  QWidget* second = nullptr;
};

// Tray mode on and off changes the window's flags, and with them its native window.
TEST_F(WindowFocusKeeperTest, TheFocusSurvivesANewNativeWindow) {
  button(first, 1)->setFocus(Qt::TabFocusReason);
  for (const Qt::WindowFlags flags :
       {Qt::WindowFlags(Qt::Tool | Qt::FramelessWindowHint), Qt::WindowFlags(Qt::Window)}) {
    // Changing the flags hides the window, so it has to be shown and activated again.
    window.setWindowFlags(flags);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(tabWorks()) << int(flags);
  }
}

TEST_F(WindowFocusKeeperTest, AGoneOrHiddenFocusMovesToTheShownPage) {
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the focused control deleted", [&] { delete QApplication::focusWidget(); }},
      {"the page switched", [&] { pages->setCurrentWidget(second); }},
      {"the page deleted", [&] { delete pages->currentWidget(); }},
  };
  // The cases share one window and build on each other: the second leaves the second page shown,
  // and the third deletes it, which brings the first page back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    button(pages->currentWidget(), 0)->setFocus(Qt::TabFocusReason);
    c.change();
    EXPECT_TRUE(tabWorks());
    ASSERT_TRUE(QApplication::focusWidget());
    // tabWorks has already pressed Tab once, so this also shows that Tab stays within the shown
    // page.
    EXPECT_TRUE(pages->currentWidget()->isAncestorOf(QApplication::focusWidget()));
  }
}

}  // namespace
}  // namespace meridale
