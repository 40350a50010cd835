/*
 * Checks the page frame around a body: title strip, app bar, divider, URL bar, width limit and
 * window title. Tests build a bar or scaffold from options with the fixture's box, show it, then
 * change a setting, the route, the locale or the window size and look at the live widgets. Most
 * expected positions are exact pixels in a window 400 wide and 600 high, and they add up from a
 * strip of 33 (41 with the macOS 26 flag), a bar row of 40 and a divider of 1.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "app/l10n/tests/test_locale.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/body_constraints_wrapper.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/scaffold/default_bottom_bar.h"
#include "app/ui/scaffold/title_strip_metrics.h"
#include "app/ui/scaffold/url_bar.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/page_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "app/utils/title_bar_strip.h"

namespace meridale {
namespace {

// Sets the macOS 26 flag for one test and restores it.
struct FlagScope {
  // macOS26OrLater() gives a reference to the flag itself. The old value is read in the
  // initializer, before the body overwrites it; the destructor puts it back even when a failed
  // ASSERT leaves the test early.
  explicit FlagScope(bool on) : saved(macOS26OrLater()) { macOS26OrLater() = on; }
  ~FlagScope() { macOS26OrLater() = saved; }
  bool saved;
};

// A block of one colour that asks for nothing.
class Block : public QWidget {
 public:
  explicit Block(QColor color) {
    // A child widget does not paint its palette's window colour by default; without this the block
    // would be invisible in grabs.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
  }
};

// Unlike geometry(), which is relative to the direct parent, this adds up the offsets of the
// parents in between. ancestor must really be a parent of widget, at some level.
QRect geometryIn(const QWidget* widget, const QWidget* ancestor) {
  return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// The helpers return widgets without a parent. The caller owns them until they are handed on, to
// show() or to a scaffold's options.
struct ScaffoldTest : test::PageFixture {
  AdaptiveAppBar* appBar(AdaptiveAppBar::Options options = {}) {
    return new AdaptiveAppBar(box, std::move(options));
  }
  CustomScaffold* scaffold(CustomScaffold::Options options) {
    return new CustomScaffold(box, std::move(options));
  }
};

// Strip, row and divider add up: 33 + 40 + 1 = 74, or 41 + 40 + 1 = 82 with the flag. A collapsed
// bar drops the row of 40, leaving 34 and 42.
TEST_F(ScaffoldTest, AppBarAsksForItsRowAndTheStrip) {
  for (const auto& [flag, collapsed, height] :
       {std::tuple{false, false, 74}, {true, false, 82}, {false, true, 34}, {true, true, 42}}) {
    FlagScope scope(flag);
    // This bar is not shown, so nothing else would delete it before the next round.
    std::unique_ptr<AdaptiveAppBar> bar(appBar({.collapsed = collapsed}));
    EXPECT_EQ(bar->sizeHint().height(), height) << flag << collapsed;
  }
}

TEST_F(ScaffoldTest, StripBarDividerAndBodyStackUp) {
  struct Case {
    bool flag, withBar;
    int strip, dividerY, bodyY;
  };
  // With a bar, the divider lies at strip + 40 and the body 1 below it: 33, 73, 74. Without one
  // the body starts right under the strip; the -1 only fills the field, as no divider is looked
  // for then.
  for (const Case& c : {Case{false, true, 33, 73, 74}, Case{true, true, 41, 81, 82},
                        Case{false, false, 33, -1, 33}}) {
    FlagScope scope(c.flag);
    EXPECT_EQ(scaffoldTitleStripHeight(), c.strip);
    QWidget* body = new Block(Qt::red);
    auto* page = show(
        scaffold({.body = body, .appBar = c.withBar ? appBar({.title = "Settings"}) : nullptr}));
    EXPECT_EQ(geometryIn(page->titleStrip(), page), QRect(0, 0, 400, c.strip));
    // The name is 10 lower on macOS 26 and later.
    EXPECT_EQ(page->titleStrip()->nameRect().top(), c.flag ? 10 : 0);
    if (c.withBar) {
      const QWidget* bar = page->findChild<AdaptiveAppBar*>();
      EXPECT_EQ(geometryIn(bar, page), QRect(0, c.strip, 400, 40));
      ASSERT_NE(page->divider(), nullptr);
      EXPECT_EQ(geometryIn(page->divider(), page), QRect(0, c.dividerY, 400, 1));
    } else {
      EXPECT_EQ(page->divider(), nullptr);
    }
    EXPECT_EQ(geometryIn(body, page).top(), c.bodyY);
    // QRect::bottom() is top + height - 1, so 599 means that the body reaches the lower edge of a
    // page 600 high.
    EXPECT_EQ(geometryIn(body, page).bottom(), 599);
    // Takes its body and bar with it, so the next case has the window to itself.
    delete page;
  }
}

TEST_F(ScaffoldTest, StripShowsTheSpacedNameAndTakesNoPresses) {
  auto* page = show(scaffold({.body = new Block(Qt::black), .titleColor = QColor(Qt::white)}));
  TitleStrip* strip = page->titleStrip();
  EXPECT_EQ(strip->name(), "MERIDALE");
  EXPECT_EQ(strip->nameFont().pixelSize(), 10);
  EXPECT_EQ(strip->nameFont().letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_EQ(strip->nameFont().letterSpacing(), 4);
  EXPECT_TRUE(strip->testAttribute(Qt::WA_TransparentForMouseEvents));
  // White text in the middle of the strip, nothing near its ends.
  const QImage image = strip->grab().toImage();
  // The strip is 400 wide: bright pixels from x = 120 to 280 count as the name, those outside as
  // stray. The lower bound of 20 only asks that something was drawn, not for an exact shape of the
  // letters.
  int lit = 0, litAtEnds = 0;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y).lightness() > 128) (x < 120 || x > 280 ? litAtEnds : lit)++;
  EXPECT_GT(lit, 20);
  EXPECT_EQ(litAtEnds, 0);
}

TEST_F(ScaffoldTest, BackButtonOnlyWhenAPageLiesBelow) {
  auto* first = show(appBar({.title = "Settings"}));
  EXPECT_EQ(first->backButton(), nullptr);
  EXPECT_EQ(first->content()->leading(), nullptr);

  // A setting changes while a page lies below: the bar's content is built again.
  router.poppable = true;
  set(SettingsBox::kShowSeconds, true);
  ASSERT_NE(first->backButton(), nullptr);
  EXPECT_EQ(first->content()->leading(), first->backButton());
  // The click goes to the button's well, the inner widget that takes the press.
  QTest::mouseClick(static_cast<AppBarButton*>(first->backButton())->well(), Qt::LeftButton);
  EXPECT_EQ(router.steps, QStringList{"pop"});
  EXPECT_EQ(static_cast<AppBarButton*>(first->backButton())->well()->options().tooltip, "Back");

  // The page's own leading view shows on the first page too.
  router.poppable = false;
  // A leading view passed in by the page takes the place of the back button, whether or not there
  // is a page below.
  auto* own = new QLabel("x");
  auto* second = new AdaptiveAppBar(box, {.leading = own, .title = "About"});
  window.layout()->addWidget(second);
  second->show();
  EXPECT_EQ(second->content()->leading(), own);
  EXPECT_TRUE(own->isVisible());
  router.poppable = true;
  set(SettingsBox::kShowSeconds, false);
  EXPECT_EQ(second->backButton(), nullptr);
  // The bar's content is built again by the setting change above, and the page's view must survive
  // that as the same object.
  EXPECT_EQ(second->content()->leading(), own);
}

// The back arrow is made before it joins its bar: it takes the theme of the page it shows on.
TEST_F(ScaffoldTest, TheBackArrowTakesThePagesTheme) {
  theme.setTheme(getLightTheme(0));
  router.poppable = true;
  auto* bar = show(appBar({.title = "Settings"}));
  auto* back = static_cast<AppBarButton*>(bar->backButton());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->icon()->color(), theme.theme().colors.onSurface);
}

// What a screen reader says for a button: the name its accessible node reports.
QString spokenName(QWidget* widget) {
  // Reads the accessible name and not the tooltip, so the two can be checked apart.
  return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

TEST_F(ScaffoldTest, IconButtonsOfTheBarAreNamedInTheShownLanguage) {
  router.poppable = true;
  auto* implied = show(appBar({.title = "Settings"}));
  // Made without any options, so the name "Back" checked below comes from the button itself.
  auto* own = new VellBackButton;
  auto* action = new AppBarButton({.icon = "upload", .onPressed = [] {}, .tooltip = "Publish"});
  show(appBar({.leading = own, .title = "Edit", .actions = {action}}));
  ASSERT_NE(implied->backButton(), nullptr);
  // Callers fetch backButton() afresh each time, as a pointer kept from before the locale change
  // could belong to replaced content.
  const auto wellOf = [](QWidget* button) { return static_cast<AppBarButton*>(button)->well(); };
  EXPECT_EQ(spokenName(wellOf(implied->backButton())), "Back");
  EXPECT_EQ(wellOf(implied->backButton())->toolTip(), "Back");
  EXPECT_EQ(spokenName(own->well()), "Back");
  EXPECT_EQ(spokenName(action->well()), "Publish");

  scope->setLocale(test::locale("ar"));
  // Lets updates that the locale change has queued reach the buttons before they are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(spokenName(wellOf(implied->backButton())), QString::fromUtf8("رجوع"));
  EXPECT_EQ(wellOf(implied->backButton())->toolTip(), QString::fromUtf8("رجوع"));
  EXPECT_EQ(spokenName(own->well()), QString::fromUtf8("رجوع"));
}

TEST_F(ScaffoldTest, BarSplitsQuarterHalfQuarter) {
  auto* action = new QLabel("a");
  auto* bar = show(appBar({.title = "Title", .actions = {action}}));
  DefaultBottomBar* row = bar->content();
  EXPECT_EQ(row->geometry(), QRect(0, bar->height() - 40, 400, 40));
  // The width of 400 splits into 100, 200 and 100, so the title stays centred whatever the sides
  // hold.
  EXPECT_EQ(row->startSlot()->geometry(), QRect(0, 0, 100, 40));
  EXPECT_EQ(row->titleLabel()->geometry(), QRect(100, 0, 200, 40));
  EXPECT_EQ(row->endSlot()->geometry(), QRect(300, 0, 100, 40));
  // Actions sit at the end.
  EXPECT_EQ(action->mapTo(row, QPoint(action->width(), 0)).x(), 400);

  auto* untitled = new DefaultBottomBar({.actions = {}});
  window.layout()->addWidget(untitled);
  untitled->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(untitled->titleLabel(), nullptr);
  // With no title in between, the two slots still get equal widths.
  EXPECT_EQ(untitled->startSlot()->width(), untitled->endSlot()->width());
}

TEST_F(ScaffoldTest, WindowTitleIsSetOnceWhenThePageStarts) {
  // The spy has to exist before the page is shown, or the first title would be missed.
  QSignalSpy titles(&SystemTitleStream::instance(), &SystemTitleStream::titleSent);
  show(scaffold({.body = new Block(Qt::black), .systemTitle = QString("Settings")}));
  ASSERT_EQ(titles.size(), 1);
  EXPECT_EQ(titles[0][0].value<std::optional<QString>>(), std::optional<QString>("Settings"));
  set(SettingsBox::kShowUrlBar, true);
  set(SettingsBox::kShowInSystemTray, true);
  // Changing settings updates the page but must not send the title again.
  EXPECT_EQ(titles.size(), 1);
}

// A page shown again once the page above it is popped gives the window its title back.
TEST_F(ScaffoldTest, WindowTitleComesBackWhenThePageShowsAgain) {
  QSignalSpy titles(&SystemTitleStream::instance(), &SystemTitleStream::titleSent);
  QWidget* page =
      show(scaffold({.body = new Block(Qt::black), .systemTitle = QString("Settings")}));
  // Hiding and showing again stands in for another page covering this one and being popped. Of the
  // two titles expected, one is from the start and one from the second show; hiding sends none.
  page->hide();
  page->show();
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[1][0].value<std::optional<QString>>(), std::optional<QString>("Settings"));
}

TEST_F(ScaffoldTest, UrlBarFollowsTheSettingAndTheRoute) {
  // The field shows the path alone, so the query and the fragment given here must not appear in
  // it.
  router.location = "/settings/about?tab=1#top";
  auto* page = show(scaffold({.body = new Block(Qt::black), .appBar = appBar()}));
  EXPECT_EQ(page->urlBar(), nullptr);

  set(SettingsBox::kShowUrlBar, true);
  UrlBar* bar = page->urlBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->field()->text(), "/settings/about");
  EXPECT_EQ(bar->field()->height(), 38);
  // Right below the divider, with 8 at the sides.
  EXPECT_EQ(geometryIn(bar->field(), page), QRect(8, 74, 384, 38));

  // Typing stays until the route changes.
  bar->field()->setFocus();
  bar->field()->clear();
  QTest::keyClicks(bar->field(), "/sett");
  // Only the query and fragment are gone from the location, so the path is the one shown before;
  // the half-typed text is replaced all the same.
  router.moveTo("/settings/about");
  EXPECT_EQ(bar->field()->text(), "/settings/about");
  bar->field()->setText("/sett");
  router.moveTo("/home?x");
  EXPECT_EQ(bar->field()->text(), "/home");

  // Enter goes to a typed location; empty text does nothing.
  bar->field()->clear();
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_TRUE(router.steps.isEmpty());
  QTest::keyClicks(bar->field(), "/settings");
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_EQ(router.steps, QStringList{"go /settings"});

  set(SettingsBox::kShowUrlBar, false);
  // The bar is removed when the setting goes off, so the pointer held above must not be used from
  // here on.
  EXPECT_EQ(page->urlBar(), nullptr);
}

TEST_F(ScaffoldTest, PressOnEmptyBodyEndsEditing) {
  auto* body = new QWidget;
  auto* field = new QLineEdit(body);
  field->setGeometry(10, 10, 200, 30);
  auto* page = show(scaffold({.body = body, .bodyInsets = {16, 16, 16, 16}}));
  field->setFocus();
  // Without focus to begin with, the checks that it is lost would pass for nothing.
  ASSERT_TRUE(field->hasFocus());
  // A press on the field keeps it; one on the empty body (or its insets) ends it.
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(field->hasFocus());
  // The field ends at y = 40, so this point lies on bare body.
  QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(100, 200));
  EXPECT_FALSE(field->hasFocus());
  field->setFocus();
  // x = 4 is inside the left inset of 16, so this press lands on the area around the body and not
  // on the body itself.
  QTest::mouseClick(page->bodyArea(), Qt::LeftButton, {}, QPoint(4, 300));
  EXPECT_FALSE(field->hasFocus());
}

TEST_F(ScaffoldTest, WideWindowsFrameTheBody) {
  const QColor frame(200, 0, 0);
  struct Case {
    int window;
    bool limit;
    QRect child;
    bool painted;
  };
  // Framing starts above a width of 600. At 601 the child gets 400 and begins at (601 - 400) / 2 =
  // 100, rounded down; at 1000 it begins at 300. With the limit off the child fills the whole
  // width, although the wrapper still counts as framed.
  for (const Case& c :
       {Case{600, true, {0, 0, 600, 300}, false}, Case{601, true, {100, 0, 400, 300}, true},
        Case{1000, true, {300, 0, 400, 300}, true}, Case{1000, false, {0, 0, 1000, 300}, true}}) {
    QWidget top;
    top.resize(c.window, 300);
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new Block(Qt::blue);
    auto* wrapper = new BodyConstraintsWrapper(child, {frame, c.limit});
    layout->addWidget(wrapper);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    EXPECT_EQ(wrapper->isFramed(), c.painted) << c.window;
    EXPECT_EQ(child->geometry(), c.child) << c.window;
    const QImage image = wrapper->grab().toImage();
    if (c.child.left() > 0) {
      EXPECT_EQ(image.pixelColor(2, 150), frame);
      EXPECT_EQ(image.pixelColor(c.window - 3, 150), frame);
    }
    // The case without a limit gets no pixel check, since its child covers the frame colour.
    if (!c.painted) EXPECT_NE(image.pixelColor(2, 150), frame);
  }
}

TEST_F(ScaffoldTest, FrameFollowsTheWindowNotItsParent) {
  // A wrapper in a narrow column of a wide window still frames.
  QWidget top;
  top.resize(800, 300);
  auto* column = new QWidget(&top);
  column->setGeometry(0, 0, 500, 300);
  auto* child = new Block(Qt::blue);
  auto* wrapper = new BodyConstraintsWrapper(child, {std::nullopt, true}, column);
  wrapper->setGeometry(0, 0, 500, 300);
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  // The window's 800 decides that there is a frame; the wrapper's own 500 decides the place: (500
  // - 400) / 2 = 50.
  EXPECT_EQ(child->geometry(), QRect(50, 0, 400, 300));
  // The column has a fixed geometry, so the wrapper keeps its size here and has to notice the
  // window's resize by itself. At 600 the frame goes and the child takes the full 500.
  top.resize(600, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(child->geometry(), QRect(0, 0, 500, 300));
}

TEST_F(ScaffoldTest, Screenshots) {
  set(SettingsBox::kShowUrlBar, true);
  router.poppable = true;
  router.location = "/settings";
  auto* body = new QLabel("Body");
  body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* action = new AppBarButton({.icon = "more_vert", .onPressed = [] {}});
  auto* page = show(scaffold({.body = body,
                              .appBar = appBar({.title = "Settings", .actions = {action}}),
                              .systemTitle = QString("Settings"),
                              .bodyInsets = {16, 16, 16, 16},
                              .limitBodyWidth = true}));
  test::saveScreenshot(window.grab().toImage(), "scaffold_app_bar_url_bar");

  window.resize(900, 600);
  QCoreApplication::processEvents();
  const QImage wide = window.grab().toImage();
  test::saveScreenshot(wide, "scaffold_wide_window");
  // The child begins at (900 - 400) / 2 = 250 and is as high as the window, so the frame is not
  // limited to the space below the bars.
  EXPECT_EQ(page->frame()->child()->geometry(), QRect(250, 0, 400, 600));
}

}  // namespace
}  // namespace meridale
