/*
 * Checks the live widgets behind the router: which pages stay alive and visible, how transitions
 * run, where clicks and keys go, and what a push hands back to its caller. The fixture offers a
 * window with a manual clock, so a test steps through a transition by exact milliseconds. A test
 * sets the guard values, builds a router, registers its own page builders, mounts the view and
 * then drives the router.
 */
#include "app/routing/router_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/routing/app_routes.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router_helper.h"
#include "app/routing/tests/guard_states.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "platform/crash_reporting/crash_reporting.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// Keeps the navigations the router reports; everything else does nothing.
class NavigationTrail : public CrashReporting {
 public:
  void start(CrashReportingOptions) override {}
  bool isStarted() const override { return true; }
  std::string captureException(const CapturedException&, const CaptureScope&) override {
    return {};
  }
  void addBreadcrumb(Breadcrumb) override {}
  void setUser(std::optional<CrashUser>) override {}
  // The first navigation has an empty origin and is therefore recorded as " -> /settings".
  void recordNavigation(const QString& from, const QString& to) override {
    steps.push_back(from + " -> " + to);
  }
  std::vector<QString> steps;
};

// A page that can be clicked, for telling whether input reaches it.
class ButtonPage : public QWidget {
 public:
  // The title also picks the colour: "Welcome" is blue and anything else yellow. The zoom test
  // tells the two pages apart by that pixel colour.
  explicit ButtonPage(QString title) {
    auto* layout = new QVBoxLayout(this);
    button = new QPushButton(title, this);
    button->setMinimumHeight(200);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    // A child widget does not paint its own background by default, so without this the palette
    // colour below would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, title == "Welcome" ? QColor("#20364f") : QColor("#f2c14e"));
    setPalette(colours);
  }
  QPushButton* button;
  int clicks = 0;
};

// The window and its clock and theme are shared by the helpers. Each test creates its own router,
// whose callback reads the fixture's values.
class RouterViewTest : public ::testing::Test {
 protected:
  RouterViewTest() {
    // The clock and theme are provided on the window before a view is placed in it.
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    window.resize(400, 760);
    new QVBoxLayout(&window);
    // Without margins the view fills the whole 400 x 760 window, which the pixel and click
    // positions in the tests rely on.
    window.layout()->setContentsMargins(0, 0, 0, 0);
  }

  // Mounts the router's view; pages named in `buttons` are ButtonPages.
  RouterView& mount(Router& router, const QStringList& buttons = {}) {
    // Builders are registered before the view is created, because the view builds the first page
    // right away.
    for (const QString& name : buttons)
      router.registry().registerPage(name, [name](const RouterState&, const std::any&) {
        return new ButtonPage(name == "WelcomePage" ? "Welcome" : "Sign in");
      });
    view = new RouterView(router, &window, &navigatorKey());
    window.layout()->addWidget(view);
    window.show();
    return *view;
  }

  QWidget window;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  // Owned by the window as its child, so it is not deleted here. It is null until mount runs.
  RouterView* view = nullptr;
  // Routers ask for these through a callback, so a test can replace them at any time; a test for a
  // signed-out user does so before building its router.
  RouteGuardValues values = test::onboardedUser();
};

TEST_F(RouterViewTest, HistoryKeepsLowerPagesAliveAndHandsBackPushResults) {
  auto trail = std::make_shared<NavigationTrail>();
  // Installed before the router exists, or the navigation to the first location would be missed.
  CrashReporting::install(trail);
  // The first location counts as a navigation from nowhere.
  Router router(appRouterConfig("/settings", [this] { return values; }));
  RouterView& shown = mount(router);
  QWidget* settings = shown.page();
  ASSERT_NE(qobject_cast<PlaceholderPage*>(settings), nullptr);
  EXPECT_EQ(qobject_cast<PlaceholderPage*>(settings)->pageName(), "SettingsPage");

  // The task stays pending while the page is open and completes with the value given to pop.
  QCoro::Task<std::any> about = router.pushNamed("about");
  EXPECT_EQ(router.currentLocation(), "/settings/about");
  clock.advance(kStandardTransitionMs);
  // The same widget is still there, so the state of a covered page survives until the user
  // returns.
  EXPECT_EQ(shown.pageWidget("/settings"), settings);  // kept while hidden
  EXPECT_FALSE(settings->isVisible());
  router.pop(std::any(42));
  EXPECT_EQ(std::any_cast<int>(test::runTask(std::move(about))), 42);
  clock.advance(kStandardTransitionMs);
  EXPECT_EQ(shown.page(), settings);
  EXPECT_TRUE(settings->isVisible());

  // A pushed page that a go replaces completes with nothing.
  QCoro::Task<std::any> licenses = router.push("/settings/about/licenses");
  router.go("/home");
  // The caller is not left waiting: its task completes with an empty std::any.
  EXPECT_FALSE(test::runTask(std::move(licenses)).has_value());
  EXPECT_FALSE(router.canPop());
  router.pop();  // the last page stays
  EXPECT_EQ(router.currentLocation(), "/home");

  // Five entries for the start, push, pop, push and go. The pop on the last page adds none,
  // because nothing changed.
  EXPECT_EQ(trail->steps,
            (std::vector<QString>{
                " -> /settings", "/settings -> /settings/about", "/settings/about -> /settings",
                "/settings -> /settings/about/licenses", "/settings/about/licenses -> /home"}));
  // The trail is installed globally, so it is taken out before the next test.
  CrashReporting::install(nullptr);
}

TEST_F(RouterViewTest, ZoomRunsThreeHundredMsEachWayBehindABarrierThatDoesNotDismiss) {
  // A signed-out user may stay on both "/welcome" and "/sign-in"; an onboarded one would be sent
  // away from the latter.
  values = test::signedOut();
  Router router(appRouterConfig("/welcome", [this] { return values; }));
  RouterView& shown = mount(router, {"WelcomePage", "SignInPage"});
  // The plain cast is right because mount registered a ButtonPage under both names. ButtonPage has
  // no Q_OBJECT, so qobject_cast is no option.
  auto* welcome = static_cast<ButtonPage*>(shown.page());
  QTest::qWaitForWindowExposed(&window);

  router.go("/sign-in");
  // The router's stack has already been replaced, although the view still draws the old page
  // during the transition.
  EXPECT_EQ(router.pages().size(), 1u);
  auto* signIn = static_cast<ButtonPage*>(shown.page());
  clock.advance(150);
  EXPECT_TRUE(shown.isTransitioning());
  test::saveScreenshot(window.grab().toImage(), "router_zoom_half_way");
  const QImage half = window.grab().toImage();
  // Half-way the entering page is scaled down: the window's bottom corner still shows the old
  // page. The title strip at the top is drawn unscaled.
  EXPECT_EQ(half.pixelColor(1, 758), QColor("#20364f"));

  // A tap during the transition reaches neither page and changes nothing.
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 120));
  EXPECT_EQ(welcome->clicks + signIn->clicks, 0);
  EXPECT_EQ(router.currentLocation(), "/sign-in");

  // Now at 150 + 149 = 299 ms, still running. The next millisecond reaches 300 and ends it.
  clock.advance(149);
  EXPECT_TRUE(shown.isTransitioning());
  clock.advance(1);
  EXPECT_FALSE(shown.isTransitioning());
  // Widgets released with deleteLater wait for the event loop, so the deletion is forced here. The
  // welcome pointer must not be used afterwards.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(shown.pageWidget("/welcome"), nullptr);  // replaced by the go
  QTest::mouseClick(signIn->button, Qt::LeftButton);
  EXPECT_EQ(signIn->clicks, 1);

  // Back again: pushing and popping run the same 300 ms each way.
  QCoro::Task<std::any> welcomeAgain = router.push("/welcome");
  clock.advance(300);
  EXPECT_FALSE(shown.isTransitioning());
  router.pop();
  clock.advance(299);
  EXPECT_TRUE(shown.isTransitioning());
  clock.advance(1);
  EXPECT_FALSE(shown.isTransitioning());
  // The sign-in page was covered, not rebuilt: the same widget is back on top.
  EXPECT_EQ(shown.page(), signIn);
  test::runTask(std::move(welcomeAgain));
}

TEST_F(RouterViewTest, PushTitleNamedRestoresTheCallersTitleBeforeItsResult) {
  Router router(appRouterConfig("/settings", [this] { return values; }));
  // The page sets its title while it is being built, so the title changes during the push itself.
  router.registry().registerPage("AboutPage", [](const RouterState&, const std::any&) {
    setSystemTitle(QString("About"));
    return new QWidget;
  });
  auto* handler = new SystemTitleHandler(new QWidget);
  window.layout()->addWidget(handler);
  RouterView& shown = mount(router);
  setSystemTitle(QString("Settings"));
  EXPECT_EQ(window.windowTitle(), "Meridale | Settings");

  std::vector<QString> events;
  const auto titles =
      QObject::connect(&SystemTitleStream::instance(), &SystemTitleStream::titleSent,
                       [&](const std::optional<QString>& title) {
                         events.push_back("title " + title.value_or("none"));
                       });
  // Named: the coroutine keeps referring to the lambda's captures.
  auto body = [&]() -> QCoro::Task<> {
    std::any result = co_await RouterHelper::pushTitleNamed(shown.page(), "about", "Settings");
    events.push_back("result " + QString::number(std::any_cast<int>(result)));
  };
  // A QCoro task runs at once up to its first suspension, so the About page is already open when
  // body returns.
  QCoro::Task<> pushed = body();
  EXPECT_EQ(window.windowTitle(), "Meridale | About");
  router.pop(std::any(7));
  test::runTask(std::move(pushed));
  EXPECT_EQ(window.windowTitle(), "Meridale | Settings");
  // The caller's title is back before its code resumes, so code after the co_await already sees
  // "Settings".
  EXPECT_EQ(events, (std::vector<QString>{"title About", "title Settings", "result 7"}));
  // The stream is a shared instance and the lambda refers to the local events, so the connection
  // must not outlive this test.
  QObject::disconnect(titles);
  EXPECT_EQ(&meridale::router(), &router);
}

// Counts how often it is shown: a page shown again acts as if the one above it had closed.
class ShowCountingPage : public QWidget {
 public:
  int shows = 0;

 protected:
  void showEvent(QShowEvent*) override { ++shows; }
};

TEST_F(RouterViewTest, ThePageBelowStaysShownWhileAPageComesInOverIt) {
  Router router(appRouterConfig("/settings", [this] { return values; }));
  ShowCountingPage* settings = nullptr;
  // Keeps a pointer for the checks; the returned widget belongs to the view.
  router.registry().registerPage("SettingsPage", [&](const RouterState&, const std::any&) {
    settings = new ShowCountingPage;
    return settings;
  });
  mount(router);
  ASSERT_NE(settings, nullptr);
  ASSERT_EQ(settings->shows, 1);
  QCoro::Task<std::any> about = router.pushNamed("about");
  EXPECT_TRUE(settings->isVisible());  // under the page coming in
  // Long enough to finish the transition. The lower page is hidden at its end, not at the push.
  clock.advance(1000);
  EXPECT_FALSE(settings->isVisible());
  EXPECT_EQ(settings->shows, 1);
  router.pop();
  // The clock has not moved since the pop, so the lower page is shown as soon as the closing
  // starts.
  EXPECT_EQ(settings->shows, 2);  // shown again only when the page above it closes
}

TEST_F(RouterViewTest, KeysFollowThePageOnTopAndComeBackToTheirControl) {
  values = test::signedOut();
  Router router(appRouterConfig("/welcome", [this] { return values; }));
  RouterView& shown = mount(router, {"WelcomePage", "SignInPage"});
  // Qt reports a focus widget just for the active window, so the window is activated before focus
  // is set.
  QApplication::setActiveWindow(&window);
  auto* welcome = static_cast<ButtonPage*>(shown.page());
  welcome->button->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), welcome->button);

  QCoro::Task<std::any> signIn = router.push("/sign-in");
  QWidget* top = shown.page();
  ASSERT_NE(top, welcome);
  // Focus moves at the push, before the clock advances, and goes to the page itself. Otherwise a
  // key press could still trigger the covered button.
  EXPECT_EQ(QApplication::focusWidget(), top) << "not the control under the page coming in";
  clock.advance(1000);
  router.pop();
  clock.advance(1000);
  // Lets queued events run before the focus is read.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), welcome->button) << "back on the control that opened it";
}

TEST_F(RouterViewTest, PushTitleLeavesTheTitleOfAPageThatReplacedTheStack) {
  Router router(appRouterConfig("/settings", [this] { return values; }));
  for (const auto& [page, title] : {std::pair{"AboutPage", "About"}, {"HomePageWrapper", "Home"}})
    router.registry().registerPage(page,
                                   [title = QString(title)](const RouterState&, const std::any&) {
                                     setSystemTitle(title);
                                     return new QWidget;
                                   });
  auto* handler = new SystemTitleHandler(new QWidget);
  window.layout()->addWidget(handler);
  RouterView& shown = mount(router);
  setSystemTitle(QString("Settings"));
  auto body = [&]() -> QCoro::Task<> {
    co_await RouterHelper::pushTitleNamed(shown.page(), "about", "Settings");
  };
  QCoro::Task<> pushed = body();
  EXPECT_EQ(window.windowTitle(), "Meridale | About");
  // Going elsewhere ends the pushed page too, but the page that pushed it is gone as well.
  router.go("/home");
  // The pushed page's task ends as it would after a pop, but this time "Settings" must not be
  // restored: it would overwrite the title that the home page has just set.
  test::runTask(std::move(pushed));
  EXPECT_EQ(router.currentLocation(), "/home");
  EXPECT_EQ(window.windowTitle(), "Meridale | Home");
}

TEST_F(RouterViewTest, NotFoundPageShowsOutsideTheShellsAndItsActionGoesHome) {
  Router router(appRouterConfig("/nowhere", [this] { return values; }));
  std::function<void()> action;
  router.registry().registerPage(Router::kNotFoundPage,
                                 [&](const RouterState&, const std::any& argument) {
                                   // The router passes the page's action as its argument; the cast
                                   // throws if the argument has another type.
                                   action = std::any_cast<std::function<void()>>(argument);
                                   return new QWidget;
                                 });
  RouterView& shown = mount(router);
  // Proves that the builder ran and received a callable function, which is needed before action is
  // called below.
  ASSERT_TRUE(action);
  // The index -1 means that the page belongs to no shell.
  EXPECT_EQ(router.currentPage().shell, -1);
  EXPECT_TRUE(shown.page()->isVisible());
  action();
  EXPECT_EQ(router.currentLocation(), "/home");
}

TEST(PlaceholderPageTest, PaintsThePageNameCentredBelowTheTitleBarStrip) {
  PlaceholderPage page("HomePageWrapper");
  page.resize(400, 760);
  const QImage shot = page.grab().toImage();
  test::saveScreenshot(shot, "placeholder_page");
  const AppTheme& theme = ThemeProvider::themeOf(&page);
  EXPECT_EQ(shot.pixelColor(2, 2), theme.pageBackground);
  // Starts invalid and grows pixel by pixel, so it stays invalid if nothing was painted.
  QRect text;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixelColor(x, y) != theme.pageBackground) text |= QRect(x, y, 1, 1);
  ASSERT_TRUE(text.isValid());
  EXPECT_NEAR(text.center().x(), 200, 2);
  // The vertical centre of the area below the strip is 34 + 363 = 397, with 3 px of tolerance.
  EXPECT_NEAR(text.center().y(), 34 + (760 - 34) / 2, 3);
}

}  // namespace
}  // namespace meridale
