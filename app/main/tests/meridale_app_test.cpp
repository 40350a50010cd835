/*
 * Mounts the application's root widget in a real window and checks how it ties routing, intents,
 * updates, language and theme together. The fixture prepares a signed-in user, a service locator
 * and a router, and mount() then builds the root over them, so whatever the root must find at
 * start-up is set before that call. Effects that would leave the process, such as exiting or
 * opening a link, go to callbacks that append to lists the tests compare. Tests act through
 * services, settings, intents or synthetic input and read the result from the router's location
 * and the root's child widgets. The refresh delay runs on timers advanced by hand, while page
 * transitions and theme fades take real time and are waited for.
 */
#include "app/main/meridale_app.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/main/route_guard_reader.h"
#include "app/main/startup_services.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/services/reminders/reminders_service.h"
#include "app/services/reminders/tests/fake_local_notifications.h"
#include "app/system_menu/system_menu_bar_wrapper.h"
#include "app/ui/dev_mode/dev_mode.h"
#include "app/ui/elements/confirmation_bottom_sheet.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/share_bulk_tag_entity_intent.h"
#include "app/ui/intents/share_entity_intent.h"
#include "app/ui/intents/shell_intents.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_bubble.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/forced_update_screen.h"
#include "app/ui/update/update_notice.h"
#include "app/window/window_drag_handle.h"
#include "app/window/window_drag_strip.h"
#include "platform/box_store/box_store.h"

namespace meridale {
namespace {

using app_manager_test::account;
using app_manager_test::entity;
using test::runTask;

// The theme cross-fade runs on the real clock; the wait lets it end.
constexpr int kThemeWait = MeridaleApp::kThemeAnimationMs + 50;

// Hands the update service nothing; counts the checks it is asked for.
class CountingChecker : public UpdateChecker {
 public:
  // Counts the checks asked for with inBackground false, so a scheduled background check cannot
  // disturb a test's numbers.
  int explicitChecks = 0;
  void setFeedUrl(const QUrl&) override {}
  void setScheduledCheckInterval(std::chrono::seconds) override {}
  void checkForUpdates(bool inBackground) override { explicitChecks += inBackground ? 0 : 1; }
};

// The root over a signed-in, onboarded user whose store holds the entity "a".
class MeridaleAppTest : public app_manager_test::AppManagerTest {
 protected:
  // The cached account and entity and the sign-in come before init(), which has to return true for
  // the tests to start from a loaded store.
  MeridaleAppTest() {
    cache("u1", account("u1", {"a"}), entity("u1"), {entity("a")});
    auth.signInAs("u1", /*anonymous=*/true);
    EXPECT_TRUE(runTask(store->init(false)));
    // The raw pointer is taken before the move below empties `store`. From then on the locator
    // owns the object, so the pointer must not be used after locator.reset().
    appManager = store.get();
    locator.registerSingleton<AppManager>(std::move(store));
    registerUpdates();
    // The lambda reads the guard values each time it is called, so a guardOverride set in the
    // middle of a test counts from the next guard run on.
    router = std::make_unique<Router>(appRouterConfig(kHomeLocation, [this] {
      return guardOverride ? *guardOverride : readRouteGuardValues(locator, &auth, nullptr);
    }));
  }
  ~MeridaleAppTest() override {
    // The root goes first because it holds a pointer to the locator and follows the services in
    // it; only then are those services torn down.
    app.reset();
    runTask(locator.reset());
  }

  // Also called by a test after locator.reset() to stand in for the services of a new session;
  // `checks` then points to the new checker.
  UpdateService& registerUpdates() {
    auto checker = std::make_unique<CountingChecker>();
    // Borrowed: the checker moves into the service's options below, so this pointer lasts as long
    // as the registered service does.
    checks = checker.get();
    return locator.registerSingleton<UpdateService>(std::make_unique<UpdateService>(
        locator, documents, UpdateService::Options{.checker = std::move(checker)}));
  }

  // Builds the root, shows it and waits until its window is active. An empty supportEmail or a
  // false updatesConfigured gives the root of a build without that feature. The returned reference
  // holds until the next mount() or the end of the test.
  MeridaleApp& mount(QString supportEmail = "help@meridale.example",
                     bool updatesConfigured = true) {
    // On a second call the new root is built before the assignment destroys the old one, so for a
    // moment both exist over the same router and locator.
    app = std::make_unique<MeridaleApp>(
        *router, ThemeMode::dark,
        MeridaleApp::Options{
            .locator = &locator,
            .settings = settingsBox,
            .localeController = &locale,
            .preferences = &preferences,
            .timers = &timers,
            .supportEmail = std::move(supportEmail),
            .updatesConfigured = updatesConfigured,
            .exit = [this](int code) { exitCodes << code; },
            .openUrl =
                [this](const QUrl& url) {
                  opened << url.toString();
                  // Tells the root that the address was opened, though it was just written down.
                  return true;
                },
            .refreshHomeWidgets = [this](const QString& label) { refreshes << label; },
            .showShareEntitySheet =
                [this](QWidget*, const Entity& e) {
                  shared << "entity " + QString::fromStdString(e.id());
                },
            .showShareBulkSheet =
                [this](QWidget*, const ShareBulkTagEntityIntent& group) {
                  // Takes the first tag, so a group sent by a test needs at least one.
                  shared << "group " + QString::fromStdString(group.tags.front());
                }});
    // Tests rely on this size: the drag strip is expected to be 400 wide and the screenshots
    // sample the point (200, 400).
    app->resize(400, 760);
    app->show();
    app->activateWindow();
    // Keyboard focus and shortcuts depend on an active window, so key events sent earlier could go
    // unanswered.
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.get()));
    return *app;
  }

  // Looked up on each call, so it returns the service registered last, also after the locator was
  // reset and filled again.
  UpdateService& updates() { return locator.get<UpdateService>(); }
  QWidget* page() const { return app->routerView()->page(); }

  // The next members are initialised in the order they are declared, each from the one before: the
  // store opens the box, the settings wrap the box, and the locale controller reads the settings.
  // Reordering them would use an unbuilt member.
  BoxStore boxes{dir.path() + "/boxes"};
  Box* settingsBox = runTask(boxes.openBox(SettingsBox::kBoxName));
  SettingsBox settings{*settingsBox};
  LocaleController locale{settings};
  PreferencesStore preferences{dir.path() + "/device_preferences.json"};
  AppManager* appManager = nullptr;
  CountingChecker* checks = nullptr;
  // While empty, the guards see the live values from the locator and the auth service.
  std::optional<RouteGuardValues> guardOverride;
  std::unique_ptr<Router> router;
  std::unique_ptr<MeridaleApp> app;
  QList<int> exitCodes;
  QStringList opened, refreshes, shared;
};

TEST_F(MeridaleAppTest, ShowsTheReminderWhoseNotificationLaunchedTheApp) {
  test::FakeLocalNotifications facility;
  const Reminder launched = test::sampleReminder("launched", 1'900'000'000'000);
  // The payload comes from the scheduler's own encoder, so the test does not depend on how a
  // reminder is written into it.
  facility.launch = NotificationLaunchDetails{
      true, NotificationResponse{
                1, QString::fromStdString(LocalNotificationScheduler::encodePayload(launched))}};
  std::vector<std::string> presented;
  auto reminders = std::make_unique<RemindersService>(RemindersService::Dependencies{
      .auth = &auth,
      .documents = &documents,
      .notifications = &facility,
      .presentDetails = [&](QWidget* view, const Reminder& reminder) {
        // The service is initialised before any window exists, so this checks that the details
        // wait for a view that is really on screen.
        EXPECT_TRUE(view->isVisible());
        presented.push_back(reminder.id);
      }});
  runTask(reminders->init());
  locator.registerSingleton<RemindersService>(std::move(reminders));
  mount();
  // The details may be presented from the event loop after mount() has returned, hence a wait of
  // up to two seconds instead of a direct check.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !presented.empty(); }, 2000));
  EXPECT_EQ(presented, (std::vector<std::string>{"launched"}));
}

TEST_F(MeridaleAppTest, EachIntentRunsItsAction) {
  MeridaleApp& root = mount();
  IntentActions& actions = *root.actions();
  EXPECT_TRUE(IntentActions::maybeInvoke(page(), OpenSettingsIntent{}));
  EXPECT_EQ(router->currentLocation(), "/settings");
  EXPECT_TRUE(IntentActions::maybeInvoke(page(), NewPersonOrPlaceIntent{}));
  EXPECT_EQ(router->currentLocation(), "/create");
  EXPECT_FALSE(router->canPop());  // go replaces the location

  EXPECT_TRUE(IntentActions::maybeInvoke(page(), CheckForUpdatesIntent{}));
  EXPECT_EQ(checks->explicitChecks, 1);
  EXPECT_TRUE(IntentActions::maybeInvoke(page(), CheckWhatsNewIntent{}));
  // Gives work queued by the two update intents time to run, so that an error logged late is still
  // found by the next check.
  QTest::qWait(50);
  EXPECT_TRUE(log.at(LogLevel::error).isEmpty())
      << log.at(LogLevel::error).join("\n").toStdString();

  EXPECT_TRUE(IntentActions::maybeInvoke(page(), ReportAnIssueIntent{}));
  // Comparing the whole list also shows that none of the intents before this one opened an
  // address.
  EXPECT_EQ(opened, QStringList({"mailto:help@meridale.example"}));

  EXPECT_TRUE(IntentActions::maybeInvoke(page(), ShareEntityIntent{entity("a")}));
  EXPECT_TRUE(
      IntentActions::maybeInvoke(page(), ShareBulkTagEntityIntent{{"work"}, {entity("a")}}));
  // Without a view to open the sheet over, sharing does nothing.
  EXPECT_FALSE(actions.invoke(ShareEntityIntent{entity("a")}));
  EXPECT_FALSE(actions.invoke(ShareBulkTagEntityIntent{{"work"}, {entity("a")}}));
  // Two entries for four share calls: the two refused ones reached no sheet.
  EXPECT_EQ(shared, QStringList({"entity a", "group work"}));

  // The developer mode is global to the process, so its value is kept here and put back at the end
  // for the tests that follow.
  const bool devMode = appDevMode().value();
  // Keeps whatever the intent prints out of the test's own output; the capture has to be ended by
  // GetCapturedStdout().
  testing::internal::CaptureStdout();
  EXPECT_TRUE(IntentActions::maybeInvoke(page(), DevModeIntent{}));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(appDevMode().value(), devMode);
  appDevMode() = devMode;
}

TEST_F(MeridaleAppTest, WithoutASupportAddressOrFeedTheirMenuItemsAreLeftOut) {
  mount(QString(), false);
  QStringList items;
  // Gathers the entries directly under each top-level menu; entries inside submenus are not looked
  // at.
  for (QAction* menu : app->menuBarWrapper()->menuBar()->actions())
    for (QAction* item : menu->menu()->actions()) items << item->text();
  EXPECT_FALSE(items.contains("Report an Issue"));
  EXPECT_FALSE(items.contains("Check for updates..."));
  // An entry that does not depend on the two options. Finding it proves the list was filled,
  // without which the two checks above would pass on an empty menu bar.
  EXPECT_TRUE(items.contains("What's new in Meridale"));
  // The intent still counts as handled without an address; it just opens nothing.
  EXPECT_TRUE(IntentActions::maybeInvoke(page(), ReportAnIssueIntent{}));
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MeridaleAppTest, SettingsShortcutDuringOnboardingGoesThroughTheGuards) {
  mount();
  // An anonymous user who has not set up their own entity yet.
  guardOverride =
      RouteGuardValues{.notOnboarded = true, .isAuthenticated = true, .isAnonymous = true};
  // The key is sent to a focused text field, so the test also covers that the field does not
  // swallow the shortcut.
  auto* field = new QLineEdit(page());
  field->show();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
  // The shortcut asks for the settings, but the overridden guard values turn that into the set-up
  // page.
  EXPECT_EQ(router->currentLocation(), "/setup");
}

TEST_F(MeridaleAppTest, ForcedUpdateTakesThePointerButNotTheShortcuts) {
  MeridaleApp& root = mount();
  auto* button = new QPushButton("Below", page());
  button->setGeometry(100, 300, 200, 40);
  button->show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  // (100, 20) is the middle of the 200 by 40 button. It is mapped to the window because the clicks
  // below go to the window handle, where Qt itself picks the widget under the pointer; a click
  // sent to the button would bypass the covering screen.
  const QPoint onButton = button->mapTo(root.window(), QPoint(100, 20));
  QTest::mouseClick(root.window()->windowHandle(), Qt::LeftButton, {}, onButton);
  // A control step: the point does hit the button while nothing covers it, so the unchanged count
  // further down is due to the forced-update screen.
  ASSERT_EQ(clicks, 1);

  updates().setUnsupportedVersion(true);
  ASSERT_NE(root.forcedUpdateScreen(), nullptr);
  EXPECT_TRUE(root.forcedUpdateScreen()->isVisible());
  QTest::mouseClick(root.window()->windowHandle(), Qt::LeftButton, {}, onButton);
  EXPECT_EQ(clicks, 1);
  // Sent to the window while the screen is up: keys still reach the root's shortcuts although
  // clicks no longer reach the page.
  QTest::keyClick(root.window()->windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(router->currentLocation(), "/settings");

  auto* exit = root.forcedUpdateScreen()->findChild<QWidget*>("forcedUpdateExit");
  ASSERT_NE(exit, nullptr);
  QTest::mouseClick(root.window()->windowHandle(), Qt::LeftButton, {},
                    exit->mapTo(root.window(), exit->rect().center()));
  EXPECT_EQ(exitCodes, QList<int>({0}));

  // Withdrawing the flag removes the screen altogether, so the accessor gives null and not a
  // hidden widget.
  updates().setUnsupportedVersion(false);
  EXPECT_EQ(root.forcedUpdateScreen(), nullptr);
}

// A build with no update feed has no source to open: its Update action names the distribution's
// package manager on the screen instead of doing nothing.
TEST_F(MeridaleAppTest, ForcedUpdateWithoutAFeedNamesThePackageManager) {
  // Both rounds share one update service and one checker, and the second mount() replaces the root
  // of the first.
  for (const bool feed : {false, true}) {
    SCOPED_TRACE(feed ? "with a feed" : "without a feed");
    MeridaleApp& root = mount(QString(), feed);
    updates().setUnsupportedVersion(true);
    ForcedUpdateScreen* screen = root.forcedUpdateScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->packageManagerHint()->isVisible());
    // The counter keeps running across the rounds, so the click is judged by the difference and
    // not by the total.
    const int checksBefore = checks->explicitChecks;
    auto* update = screen->findChild<QWidget*>("forcedUpdateAction");
    ASSERT_NE(update, nullptr);
    QTest::mouseClick(root.window()->windowHandle(), Qt::LeftButton, {},
                      update->mapTo(root.window(), update->rect().center()));
    EXPECT_EQ(screen->packageManagerHint()->isVisible(), !feed);
    EXPECT_EQ(checks->explicitChecks - checksBefore, feed ? 1 : 0);
    // Cleared so that the root of the next round starts without the flag and sees it change.
    updates().setUnsupportedVersion(false);
  }
}

TEST_F(MeridaleAppTest, UpdateNoticeShowsWhileSetAndItsDismissClearsIt) {
  MeridaleApp& root = mount();
  EXPECT_EQ(root.updateNotice(), nullptr);
  updates().setNewVersionAvailable(true);
  ASSERT_NE(root.updateNotice(), nullptr);
  // While the notice is up the page below carries a graphics effect; the last check makes sure it
  // is taken off again.
  EXPECT_NE(root.routerView()->graphicsEffect(), nullptr);
  auto* dismiss = root.updateNotice()->findChild<QWidget*>("Dismiss");
  ASSERT_NE(dismiss, nullptr);
  QTest::mouseClick(root.window()->windowHandle(), Qt::LeftButton, {},
                    dismiss->mapTo(root.window(), dismiss->rect().center()));
  // Dismissing writes back to the service, and the notice goes because the flag is cleared.
  EXPECT_FALSE(updates().newVersionAvailable());
  EXPECT_EQ(root.updateNotice(), nullptr);
  EXPECT_EQ(root.routerView()->graphicsEffect(), nullptr);
}

TEST_F(MeridaleAppTest, HomeWidgetRefreshesComeOnce300MsAfterABurst) {
  mount();
  using std::chrono::milliseconds;
  // The settings are written at 0, 40 and 80 ms and the clock then stands at 120. The next advance
  // of 259 leads to 379, one short of 80 + 300. A delay counted from the first write would have
  // ended at 300 and failed the emptiness check.
  for (bool digits : {false, true, false}) {
    runTask(settings.set(SettingsBox::kUseNativeDigits, digits));
    timers.advance(milliseconds(40));
  }
  // 300 ms after the last change, not after the first.
  timers.advance(milliseconds(300 - 40 - 1));
  EXPECT_TRUE(refreshes.isEmpty());
  timers.advance(milliseconds(1));
  EXPECT_EQ(refreshes, QStringList({"Widget presentation changed"}));

  runTask(locale.setPreference(LocalePreference::arabic));
  timers.advance(milliseconds(300));
  // Stands for a change of the system's languages; sendEvent() delivers it to the root before
  // returning, so the 300 ms start here.
  QEvent systemLocales(QEvent::LocaleChange);
  QApplication::sendEvent(app.get(), &systemLocales);
  timers.advance(milliseconds(300));
  // One refresh each for the burst of digit settings, the chosen language and the system's
  // language change.
  EXPECT_EQ(refreshes.size(), 3);
  // The language change reached the root's scope and its direction.
  EXPECT_EQ(app->localizationScope()->locale(), AppLocale(u"ar"));
  EXPECT_EQ(app->layoutDirection(), Qt::RightToLeft);
}

// A body text that follows the language, as the pages' texts do.
class BodyText : public QLabel {
 public:
  // Theme and texts are looked up from the widget itself, so it must be created with a parent that
  // already belongs to the root's tree.
  explicit BodyText(QWidget* parent) : QLabel(parent) {
    const AppTheme& theme = ThemeProvider::themeOf(this);
    // The style is applied once, here. Later language changes replace just the text in this class,
    // so a letter spacing that changes with the language is not its doing.
    applyTextStyle(this, theme.bodyMedium, theme.fontFamily);
    retranslate();
  }

 protected:
  // The text set here raises no further LanguageChange, so the handler does not call itself again.
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
  }

 private:
  void retranslate() {
    setText(AppLocalizations::of(this).settingsNotificationsBannerRemindersDescription());
  }
};

TEST_F(MeridaleAppTest, ArabicBodyTextsKeepTheirLettersJoined) {
  mount();
  auto* body = new BodyText(page());
  body->show();
  const double spacing = ThemeProvider::themeOf(body).bodyMedium.letterSpacing;
  // With a spacing of zero the English and Arabic steps would expect the same value and the test
  // would prove nothing.
  ASSERT_NE(spacing, 0);
  struct Step {
    LocalePreference::Value language;
    double spacing;
  };
  // Returning to English at the end shows that the spacing is restored and not lost once Arabic
  // has set it to 0.
  for (const Step& step :
       {Step{LocalePreference::englishUS, spacing}, Step{LocalePreference::arabic, 0},
        Step{LocalePreference::englishUS, spacing}}) {
    runTask(locale.setPreference(step.language));
    // Renders the label at once, so the font checked next is the one it was drawn with.
    body->grab();
    EXPECT_EQ(body->font().letterSpacing(), step.spacing) << body->text().toStdString();
  }
}

// A control that sets only its size, as the home page's search field, draws in the theme's
// family, and a script that family lacks still finds a font of its own.
TEST_F(MeridaleAppTest, WidgetsThatSetOnlyASizeTakeTheThemesFamily) {
  mount();
  const QString family = ThemeProvider::themeOf(app.get()).fontFamily;
  auto* field = new QLineEdit(page());
  EXPECT_EQ(field->font().family(), family);
  auto* label = new QLabel(QString::fromUtf8("مرحبا"), page());
  QFont sized = label->font();
  // The copy is given a size and no family, so the family checked below has to come from the
  // theme.
  sized.setPixelSize(16);
  label->setFont(sized);
  EXPECT_EQ(label->font().family(), family);
  EXPECT_EQ(label->font().pixelSize(), 16);

  // Laid out by hand because a label does not reveal which font its letters ended up in; the glyph
  // runs do.
  QTextLayout layout(label->text(), label->font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const auto runs = layout.glyphRuns();
  // Without this check an empty layout would skip the loop and pass.
  ASSERT_FALSE(runs.isEmpty());
  for (const QGlyphRun& run : runs) {
    EXPECT_NE(run.rawFont().familyName(), family);
    // Glyph 0 is the font's missing-glyph box, so no run may contain it.
    for (const quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u);
  }
}

TEST_F(MeridaleAppTest, StartsInARightToLeftLanguageWithTheBubbleAtTheStart) {
  // Chosen before mount(), so this covers the direction the root starts with and not its reaction
  // to a change.
  runTask(locale.setPreference(LocalePreference::arabic));
  MeridaleApp& root = mount();
  EXPECT_EQ(root.layoutDirection(), Qt::RightToLeft);
  root.themeMode().setBubbleShown(true);
  // The widget includes a margin for its shadow, so x() plus that margin is the left edge of the
  // circle, which in a right-to-left layout keeps the inset from the left.
  EXPECT_EQ(root.themeBubble()->x() + ThemeBubble::kShadowMargin, MeridaleApp::kBubbleInset);
}

TEST_F(MeridaleAppTest, WidgetAddressOpensAKnownEntityAndAlwaysRefreshes) {
  mount();
  // An id the store does not hold leaves the page where it is, as does the address without an id
  // below, yet both are counted as refreshes.
  app->openFromWidget(QUrl("meridale://widget?message=nobody"));
  EXPECT_EQ(router->currentLocation(), "/home");
  app->openFromWidget(QUrl("meridale://widget"));
  app->openFromWidget(QUrl("meridale://widget?message=a"));
  EXPECT_EQ(router->currentLocation(), "/entity/a");
  // The pointer form of any_cast gives null for another type instead of throwing, which the next
  // line turns into a clear failure.
  const auto* args = std::any_cast<EntityPageArgs>(&router->currentPage().argument);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->id, "a");
  ASSERT_TRUE(args->entity);
  EXPECT_EQ(args->entity->id(), "a");
  EXPECT_FALSE(args->openLocationSearch || args->isOwnEntity);
  EXPECT_EQ(refreshes, QStringList({"openFromWidget", "openFromWidget", "openFromWidget"}));
}

TEST_F(MeridaleAppTest, StripDragsInRegularModeOnlyAndTheBannerSitsBelowIt) {
  MeridaleApp& root = mount();
  WindowDragStrip* strip = root.dragStrip();
  ASSERT_NE(strip->handle(), nullptr);
  EXPECT_TRUE(strip->handle()->isVisible());
  // Both sit in the frame, under the in-window menu bar.
  QWidget* frame = root.routerView()->parentWidget();
  EXPECT_EQ(strip->parentWidget(), frame);
  EXPECT_EQ(strip->geometry(), QRect(0, 0, 400, 34));
  EXPECT_EQ(strip->handle()->geometry(), QRect(0, 0, 400, 34));
  // The banner starts 8 below the 34 high strip, at 42, and leaves 12 on each side: 400 - 24 =
  // 376.
  EXPECT_EQ(root.sessionRestoreBanner()->geometry(), QRect(12, 42, 376, 0));
  EXPECT_EQ(root.sessionRestoreBanner()->parentWidget(), frame);

  runTask(settings.set(SettingsBox::kShowInSystemTray, true));
  // The handle is asked for anew each time, because the strip drops it in tray mode and has one
  // again afterwards; a kept pointer would not do.
  EXPECT_EQ(strip->handle(), nullptr);
  runTask(settings.set(SettingsBox::kShowInSystemTray, false));
  ASSERT_NE(strip->handle(), nullptr);
  EXPECT_TRUE(strip->handle()->isVisible());
}

TEST_F(MeridaleAppTest, BackButtonsReachTheRouterAndRefusedWritesShowTheSnackBar) {
  MeridaleApp& root = mount();
  // Pushed, not awaited: the push ends when the page is popped.
  QCoro::Task<std::any> pushed = router->push("/settings");
  auto* back = new VellBackButton({}, page());
  back->goBack();
  EXPECT_EQ(router->currentLocation(), "/home");

  // Emitted by the test in place of a failed write, so the root's answer is checked without a
  // store that refuses anything.
  emit appManager->backgroundWriteReverted("updateEntity");
  const auto bars = root.window()->findChildren<SnackBar*>();
  ASSERT_EQ(bars.size(), 1);
  EXPECT_EQ(bars.front()->text(), "Unable to save changes. Please try again later!");
}

TEST_F(MeridaleAppTest, GuardsRunAgainWhenTheStoreChangesAndTheNewServicesAreFollowed) {
  MeridaleApp& root = mount();
  EXPECT_EQ(router->currentLocation(), "/home");
  // The store forgets the user (as a sign-out does): the guards move the page on by themselves.
  runTask(appManager->dispose());
  // Any other location will do here; the point is that the guards ran without a navigation asking
  // for them.
  EXPECT_TRUE(QTest::qWaitFor([&] { return router->currentLocation() != "/home"; }, 2000));

  // A sign-out's re-initialisation: new services, the same root.
  runTask(locator.reset());
  // The root lets go of the service when the locator is emptied, so it holds no pointer to a
  // destroyed object in the meantime.
  EXPECT_EQ(root.updateService(), nullptr);
  UpdateService& fresh = registerUpdates();
  // Has to follow the registration: the root takes up the new services when it is told to.
  root.bindServices();
  EXPECT_EQ(root.updateService(), &fresh);
  // Set on the new service, so the screen appearing proves that the root listens to this one.
  fresh.setUnsupportedVersion(true);
  ASSERT_NE(root.forcedUpdateScreen(), nullptr);
  EXPECT_TRUE(root.forcedUpdateScreen()->isVisible());
}

TEST_F(MeridaleAppTest, BecomingOnboardedLeavesThePageThatDidItWhereItIs) {
  mount();
  // Setup's save on its way: the store has lost nothing yet is not onboarded.
  guardOverride =
      RouteGuardValues{.notOnboarded = true, .isAuthenticated = true, .isAnonymous = true};
  runTask(appManager->dispose());
  // The forgotten user makes the guards run, and the override sends them to the set-up page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return router->currentLocation() == "/setup"; }, 2000));
  // The account and own entity arrive: setup goes on to the demo itself, the guards keep out.
  guardOverride = RouteGuardValues{.onboarded = true,
                                   .isAuthenticated = true,
                                   .hasAccount = true,
                                   .hasUser = true,
                                   .isAnonymous = true};
  // The override was swapped before this call, so guards run by the store's change would already
  // see an onboarded user and could move the page.
  EXPECT_TRUE(runTask(appManager->init(false)));
  ASSERT_TRUE(appManager->onboarded());
  QTest::qWait(20);  // lets a queued guard run, were there one
  EXPECT_EQ(router->currentLocation(), "/setup");
}

TEST_F(MeridaleAppTest, EscapeAndAltLeftFindTheWayBack) {
  // The hub and one of its pages, each with the app bar the real ones have.
  const auto pageWithAppBar = [this](QString title, PopTarget target) {
    // The title and target are captured by value, because the registry keeps this function and
    // calls it at later navigations, when the outer call has long returned.
    return [this, title, target](const RouterState&, const std::any&) -> QWidget* {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      column->addWidget(new AdaptiveAppBar(*settingsBox, {.title = title, .popTarget = target}));
      column->addStretch();
      return page;
    };
  };
  // Each page names where back leads when nothing can be popped: the hub to the home page, the
  // About page to the hub.
  router->registry().registerPage("SettingsPage", pageWithAppBar("Settings", {"/home", "Home"}));
  router->registry().registerPage("AboutPage", pageWithAppBar("About", {"/settings", "Settings"}));
  MeridaleApp& root = mount();
  QWidget* window = root.window();
  // A page comes in with its transition: its back arrow takes a key once it shows.
  const auto backArrowShown = [&] {
    // Other icon buttons may be on the page, so the arrow is told apart by its icon.
    for (VellIconButton* button : page()->findChildren<VellIconButton*>())
      if (button->options().icon == VellBackButton::kIcon && button->isVisible()) return true;
    return false;
  };
  // The result of the wait is dropped on purpose: if the arrow does not show, the location check
  // after the key fails and tells more.
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    (void)QTest::qWaitFor(backArrowShown, 3000);
    QTest::keyClick(window, key, modifiers);
  };
  // Reached directly, as the shortcut, the menu and the tray open it.
  for (const auto key : {Qt::Key_Escape, Qt::Key_Left}) {
    SCOPED_TRACE(int(key));
    // go() replaces the location and leaves nothing to pop, so the way back has to come from the
    // app bar's target.
    router->go(kSettingsLocation);
    ASSERT_FALSE(router->canPop());
    press(key, key == Qt::Key_Left ? Qt::AltModifier : Qt::NoModifier);
    EXPECT_EQ(router->currentLocation(), "/home");
    EXPECT_EQ(window->windowTitle(), "Meridale | Home");
  }
  // A settings page reached directly goes back to the hub, a pushed one pops.
  router->go("/settings/about");
  press(Qt::Key_Escape);
  EXPECT_EQ(router->currentLocation(), "/settings");
  // Pushed this time, so the hub lies beneath and Alt+Left pops instead of following the target.
  QCoro::Task<std::any> about = router->pushNamed("about");
  EXPECT_EQ(router->currentLocation(), "/settings/about");
  press(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(router->currentLocation(), "/settings");
  // The push's task ends when its page is popped, so its completion confirms the pop.
  runTask(std::move(about));

  // A sheet closes first; the page stays under it.
  QCoro::Task<bool> asking =
      ConfirmationBottomSheet::show(page(), {.title = "T", .message = "M", .confirmLabel = "OK"});
  // Alt+Left neither closes the sheet nor moves the page beneath it; Escape, next, closes the
  // sheet and answers false.
  QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(router->currentLocation(), "/settings");
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(runTask(std::move(asking)));
  EXPECT_EQ(router->currentLocation(), "/settings");
  // Once the sheet has left, Escape leaves the hub; on the home page it goes nowhere.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The sheet may stay visible for a while as it leaves, and an Escape sent too early might
        // not reach the page.
        for (QWidget* entry : OverlayHost::of(window)->entries())
          if (entry->isVisible()) return false;
        return true;
      },
      3000));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(router->currentLocation(), "/home");
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(router->currentLocation(), "/home");
}

// The first Escape closes an open drop-down list only; the next one leaves the page.
TEST_F(MeridaleAppTest, EscapeClosesAnOpenDropDownListBeforeThePage) {
  // Filled by the page function when the router builds the page; a QPointer turns null if that
  // page is deleted, which the check before its use would notice.
  QPointer<QComboBox> combo;
  router->registry().registerPage(
      "AboutPage", [this, &combo](const RouterState&, const std::any&) -> QWidget* {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(new AdaptiveAppBar(
            *settingsBox,
            {.title = QString("About"), .popTarget = PopTarget{"/settings", "Settings"}}));
        combo = new QComboBox;
        combo->addItems({"One", "Two", "Three"});
        column->addWidget(combo);
        column->addStretch();
        return page;
      });
  MeridaleApp& root = mount();
  QWidget* window = root.window();
  router->go("/settings/about");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (VellIconButton* button : page()->findChildren<VellIconButton*>())
          if (button->options().icon == VellBackButton::kIcon && button->isVisible()) return true;
        return false;
      },
      3000));
  ASSERT_TRUE(combo && combo->isVisible());
  combo->setFocus();
  combo->showPopup();
  // A non-null popup proves the list is really open; otherwise the first Escape would have nothing
  // to close.
  QWidget* list = QApplication::activePopupWidget();
  ASSERT_NE(list, nullptr);
  // Sent to the list's view, since an open popup takes the keyboard; the second Escape goes to the
  // window again.
  QTest::keyClick(combo->view(), Qt::Key_Escape);
  EXPECT_FALSE(combo->view()->isVisible());
  EXPECT_EQ(router->currentLocation(), "/settings/about");
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(router->currentLocation(), "/settings");
}

TEST_F(MeridaleAppTest, ThemeModeSwitchesAndIsSaved) {
  MeridaleApp& root = mount();
  EXPECT_TRUE(root.theme().colors.dark);
  root.themeMode().setMode(ThemeMode::light);
  EXPECT_FALSE(root.theme().colors.dark);
  // Read through the page as well, to show that the new theme reaches widgets below the root.
  EXPECT_FALSE(ThemeProvider::themeOf(page()).colors.dark);
  EXPECT_EQ(ThemeModeController::readSaved(preferences)->mode, ThemeMode::light);
}

TEST_F(MeridaleAppTest, ThemeBubbleFollowsItsFlagAndCyclesTheModes) {
  MeridaleApp& root = mount();
  ThemeBubble* bubble = root.themeBubble();
  EXPECT_FALSE(bubble->isVisible());
  root.themeMode().setBubbleShown(true);
  ASSERT_TRUE(bubble->isVisible());
  // The circle sits 16 from the bottom and end edges, in both directions.
  const int far = MeridaleApp::kBubbleInset + ThemeBubble::kDiameter;
  // The circle lies inside the widget by the shadow margin, both across and down.
  const QPoint circleStart =
      bubble->geometry().topLeft() + QPoint(ThemeBubble::kShadowMargin, ThemeBubble::kShadowMargin);
  const QSize area = bubble->parentWidget()->size();
  EXPECT_EQ(circleStart, QPoint(area.width() - far, area.height() - far));
  root.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(bubble->x() + ThemeBubble::kShadowMargin, MeridaleApp::kBubbleInset);
  // Put back because the centre computed next belongs to the left-to-right position.
  root.setLayoutDirection(Qt::LeftToRight);

  // Over the page; the forced-update screen covers it.
  const QPoint centre = bubble->mapTo(&root, bubble->rect().center());
  // childAt() returns the topmost widget at the point, so this checks the stacking and not just
  // visibility.
  EXPECT_EQ(root.childAt(centre), bubble);
  // The root is mounted in dark mode, so three clicks go from dark to system, light and back to
  // dark, each saved at once.
  const struct {
    ThemeMode after;
    const char* glyph;
  } steps[] = {{ThemeMode::system, "brightness_auto"},
               {ThemeMode::light, "light_mode"},
               {ThemeMode::dark, "dark_mode"}};
  for (const auto& step : steps) {
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    EXPECT_EQ(root.themeMode().mode(), step.after);
    EXPECT_EQ(ThemeModeController::readSaved(preferences)->mode, step.after);
    EXPECT_EQ(bubble->glyph(), step.glyph);
  }
  EXPECT_EQ(bubble->accessibleName(), "Dark Mode");
  updates().setUnsupportedVersion(true);
  // The same hit test now finds something else: the forced-update screen lies above the bubble.
  EXPECT_NE(root.childAt(centre), bubble);

  root.themeMode().setBubbleShown(false);
  EXPECT_FALSE(bubble->isVisible());
}

// The frame as a user sees it, for a look by eye.
TEST_F(MeridaleAppTest, Screenshots) {
  MeridaleApp& root = mount();
  QTest::qWait(50);
  test::saveScreenshot(root.grab().toImage(), "root_frame_dark");
  const QImage dark = root.grab().toImage();
  // One fixed point is sampled in both themes, so the test fails by itself if the light picture
  // does not differ from the dark one.
  EXPECT_EQ(dark.pixelColor(200, 400), QColor("#0A0A0A"));

  root.themeMode().setMode(ThemeMode::light);
  // Grabbing earlier would catch a blend of both themes, as the cross-fade runs on the real clock.
  QTest::qWait(kThemeWait);
  const QImage light = root.grab().toImage();
  test::saveScreenshot(light, "root_frame_light");
  EXPECT_NE(light.pixelColor(200, 400), dark.pixelColor(200, 400));

  root.themeMode().setBubbleShown(true);
  QTest::qWait(50);
  test::saveScreenshot(root.grab().toImage(), "root_theme_bubble_light");
  root.themeMode().setMode(ThemeMode::dark);
  QTest::qWait(kThemeWait);
  test::saveScreenshot(root.grab().toImage(), "root_theme_bubble_dark");
  root.themeMode().setBubbleShown(false);

  root.themeMode().setMode(ThemeMode::dark);
  QTest::qWait(kThemeWait);
  updates().setNewVersionAvailable(true);
  QTest::qWait(50);
  test::saveScreenshot(root.grab().toImage(), "root_update_notice");
  // Cleared so that the notice is not part of the forced-update picture.
  updates().setNewVersionAvailable(false);

  updates().setUnsupportedVersion(true);
  QTest::qWait(50);
  test::saveScreenshot(root.grab().toImage(), "root_forced_update");
}

}  // namespace
}  // namespace meridale
