/*
 * Launches the app in the test's own process and checks what each launch logs, registers, shows
 * and stores. A typical test launches once to leave state behind, changes files or fixture flags,
 * then launches again and compares. launch() ends the previous launch and clears the log, so log
 * checks see the latest launch, and references taken from an earlier AppStartup are dead by then.
 * Options and flags have to be set before launch(), which hands a copy of the options to the new
 * AppStartup. saveSettings() and generalHasFirstRunFlag() end the running launch too, because they
 * open the boxes themselves.
 */
#include "app/main/app_startup.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/l10n/app_localizations.h"
#include "app/main/tests/app_startup_fixture.h"
#include "app/pages/onboarding/welcome_page.h"
#include "app/pages/settings/changelog/whats_new_bottom_sheet.h"
#include "app/services/crash_reporting/package_info.h"
#include "app/services/update/shipped_changelog.h"
#include "app/settings_boxes/general_box.h"
#include "app/ui/auth/auth_provider.h"
#include "app/ui/sheets/snack_bar.h"
#include "tests/support/rewritten_file.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;
using test::AppStartupTest;
using test::runTask;

// Compared as a whole list with the names the locator reports, so a service that is added, dropped
// or moved fails the tests that use it until this list follows.
const QStringList kServiceOrder{"SystemManager",     "LocationManager",      "AppManager",
                                "OnboardingManager", "CloudStorageService",  "UpdateService",
                                "StartAtLogin",      "NotificationsService", "ForegroundMessages",
                                "RemindersService"};

TEST_F(AppStartupTest, FirstRunLogsEveryStepInOrderAndRegistersTheServices) {
  // Capturing has to start before the launch, since the messaging line is printed to the console
  // during it.
  test::StdoutCapture console;
  AppStartup& app = launch();
  EXPECT_NE(console.text().find("[FCM] Initializing Firebase Messaging...\n"), std::string::npos);
  // No step 6 is logged in an ordinary launch: 1 to 5 and 7 to 29 make 28 steps.
  EXPECT_EQ(steps("initApp"), range(1, 5) + range(7, 29));
  EXPECT_EQ(steps("startApp"),
            QStringList({"2", "4", "5", "6", "7", "9", "10", "11", "12", "13", "14"}));
  // Other info lines may stand between these; only their relative order is checked, each search
  // starting after the previous match.
  expectInfoInOrder({"Starting Meridale App", "Initializing local box storage.",
                     "Entities cache already migrated to local storage. Skipping migration.",
                     "Registering SystemManager", "Registering services.",
                     "Setting up window manager.",
                     "First run detected. Setting up default window size and position.",
                     "Window is ready to show callback triggered.", "Window is ready to show.",
                     "Initializing NotificationsService...", "Initializing AppManager...",
                     "Captured onboarding state for this run.", "Initializing RemindersService...",
                     "Initial location determined: /internet-required"});
  // Nobody is signed in here. The signed-in relaunch test expects this same line to be present.
  EXPECT_FALSE(log.contains("AppManager initialized successfully."));
  EXPECT_EQ(serviceNames(), kServiceOrder);
  // The test environment configures no Google client: e-mail and password only.
  ASSERT_EQ(app.signInMethods().size(), 1u);
  EXPECT_EQ(app.signInMethods()[0].providerId, "password");
  EXPECT_EQ(AuthProviderRegistry::providers().size(), 1u);
  EXPECT_TRUE(app.window().isVisible());
  // Has to stay the last check: app refers to an AppStartup that this call destroys.
  EXPECT_TRUE(generalHasFirstRunFlag());  // ends the launch
}

// Three launches in a row: a fresh home, one whose stored last version is older than the running
// one, and one more with nothing changed. The sheet with the notes may appear in the second alone.
TEST_F(AppStartupTest, AFreshHomeHoldsThisVersionsChangelogAndAnUpdateShowsIt) {
  AppStartup& first = launch();
  const std::string version = PackageInfo::current().version;
  // Read through the store as a user would, so the check covers the access rules as well as the
  // seeding.
  const auto notes = first.embeddedDocumentStore()->readAsUser("u1", "changelogs", version);
  ASSERT_TRUE(notes) << "seeded at start-up";
  EXPECT_EQ(Changelog::fromJson(*notes), shippedChangelog());
  EXPECT_FALSE(shippedChangelog().body.empty());
  EXPECT_EQ(first.window().findChild<WhatsNewBottomSheet*>(), nullptr) << "a first run";

  // The last run of a signed-in user was an older version: the new notes show once.
  cacheOnboardedUser(signIn());
  // The launch must be over before the box is opened by hand, and the block below closes the box
  // again before the next launch needs it.
  endLaunch();
  {
    BoxStore boxes(options.boxFolder);
    GeneralBox general(*runTask(boxes.openBox(GeneralBox::kBoxName)));
    runTask(general.set(GeneralBox::kLastRunVersion, QString("0.0.1")));
  }
  AppStartup& updated = launch();
  // The sheet may open some time after main() has finished, hence the wait instead of a direct
  // check.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return updated.window().findChild<WhatsNewBottomSheet*>() != nullptr; }));
  AppStartup& again = launch();
  // An absence cannot be waited for, so the event loop gets 100 ms in which a wrongly shown sheet
  // would turn up.
  QTest::qWait(100);
  EXPECT_EQ(again.window().findChild<WhatsNewBottomSheet*>(), nullptr) << "once per update";
}

TEST_F(AppStartupTest, StartedAtLoginItKeepsTheWindowHidden) {
  // Set before launch(), because AppStartup receives its options when it is made.
  options.startInBackground = true;
  AppStartup& app = launch();
  EXPECT_FALSE(app.window().isVisible());
  EXPECT_TRUE(log.contains("Started in the background; the window stays hidden."));
}

// The first launch opens the storage that cacheOnboardedUser() writes through; the second starts
// from that cache with the session signIn() left, and so can reach the settings pages.
TEST_F(AppStartupTest, SettingsPagesGetTheWindowAndTrayServices) {
  launch();
  cacheOnboardedUser(signIn());
  AppStartup& app = launch();
  app.router()->go("/settings/app");
  SettingsNavTile* tray = nullptr;
  // The page is built after the navigation, so both the page and its row are looked up again on
  // each poll until they exist.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* page = app.window().findChild<AppSettingsPage*>();
    tray = page ? page->row(QString(SettingsBox::kShowInSystemTray.key)) : nullptr;
    return tray != nullptr;
  })) << location().toStdString();
  // Without the running app's services the tray switch would stand disabled.
  for (const QWidget* part : tray->findChildren<QWidget*>()) EXPECT_TRUE(part->isEnabled());
}

TEST_F(AppStartupTest, DeveloperPagesThemeBubbleRowSwitchesTheRootsBubble) {
  launch();
  cacheOnboardedUser(signIn(), /*debugUser=*/true);
  AppStartup& app = launch();
  app.router()->go("/settings/developer");
  DeveloperSettingsPage* page = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    page = app.window().findChild<DeveloperSettingsPage*>();
    // Waiting for exactly four rows makes sure the list is complete before one is picked by index.
    // A row added to the page makes this wait time out, and one put before the bubble's row also
    // shifts the index 1 used below.
    return page && page->checkRows().size() == 4;
  })) << location().toStdString();
  checkBoxOf(page->checkRows()[1])->click();
  EXPECT_TRUE(app.rootView()->themeMode().bubbleShown());
  EXPECT_TRUE(app.rootView()->themeBubble()->isVisible());
}

// Signed in with a readable cache, the launch must get its account and user without the forced
// wait that a first run goes through.
TEST_F(AppStartupTest, SignedInRelaunchGoesHomeWithoutWaitingForTheServer) {
  launch();
  cacheOnboardedUser(signIn());
  launch();
  EXPECT_EQ(location(), "/home");
  EXPECT_FALSE(log.contains("First run detected. Setting up default window size and position."));
  EXPECT_TRUE(log.contains("AppManager initialized successfully."));
  EXPECT_FALSE(locator.get<AppManager>().initForcedServerWait());
  // The step numbers equal those of a first run: what differs between the two happens inside the
  // steps.
  EXPECT_EQ(steps("initApp"), range(1, 5) + range(7, 29));
}

// A signed-in user whose cache is older than the server's copy, launched with the real store.
class CloudAnswersAtStartTest : public AppStartupTest {
 protected:
  // Leaves two versions of the same user: the cached one has no name, the server's is called "From
  // the server". Seeing that name in the app therefore proves that the server's answer arrived.
  void SetUp() override {
    launch();
    const std::string uid = signIn();
    cacheOnboardedUser(uid);
    // Ended before the write below, so that no running store can pick the new name up and cache it
    // early.
    endLaunch();
    // Acts as another device on the same server database. Its separate client file keeps the write
    // out of the cache the app starts from.
    EmbeddedDocumentStore cloud({.databasePath = serverPath(),
                                 .currentUid = [uid] { return std::optional<std::string>(uid); },
                                 .clientDatabasePath = dir.path() + "/writer-client.sqlite"});
    const Entity user(uid, uid, {{uid, Role::admin}},
                      std::make_shared<TimezoneModel>("Europe/Paris"), {.name = "From the server"});
    runTask(cloud.set("entities", uid, user.toJson()));
    // Replaces the fixture's store, whose listeners never answer, with the plain AppManager, since
    // these tests depend on real answers. This happens after the launch above, which still used
    // the fixture's store.
    options.makeAppManager = [](AuthService& auth, DocumentStore& documents,
                                ServiceLocator& services) {
      return std::make_unique<AppManager>(auth, documents, services);
    };
  }

  // Polls through the event loop, which the store needs in order to receive the answer.
  bool userFromTheServerArrives() {
    return QTest::qWaitFor(
        [&] { return locator.get<AppManager>().user().value().name() == "From the server"; });
  }
};

TEST_F(CloudAnswersAtStartTest, TheyComeAfterTheFirstFrameDrawnFromTheCache) {
  // Built by hand instead of with launch(), because the signal has to be connected after the
  // window exists and before main() can paint it.
  startup = std::make_unique<AppStartup>(options);
  // The outer optional tells whether the first frame was painted, the inner one holds the name at
  // that moment. It goes from unset to a set value holding no name, which is what the cached user
  // gives; a name here would mean that the server's answer came before the frame.
  std::optional<std::optional<std::string>> nameAtFirstFrame;
  QObject::connect(&startup->window(), &MainWindow::firstPaint,
                   [&] { nameAtFirstFrame = locator.get<AppManager>().user().value().name(); });
  runTask(startup->main());
  ASSERT_TRUE(QTest::qWaitFor([&] { return nameAtFirstFrame.has_value(); }));
  EXPECT_EQ(*nameAtFirstFrame, std::nullopt);
  EXPECT_TRUE(userFromTheServerArrives());
}

// A hidden window paints no first frame, so listening that waited for that frame alone would never
// begin.
TEST_F(CloudAnswersAtStartTest, AHiddenWindowDoesNotHoldThemBack) {
  options.startInBackground = true;
  launch();
  EXPECT_FALSE(startup->window().isVisible());
  EXPECT_TRUE(userFromTheServerArrives());
}

TEST_F(AppStartupTest, GuardsReadTheRegisteredServicesAtTheFirstNavigation) {
  launch();
  cacheOnboardedUser(signIn());
  endLaunch();
  {
    BoxStore boxes(options.boxFolder);
    GeneralBox general(*runTask(boxes.openBox(GeneralBox::kBoxName)));
    runTask(general.set(GeneralBox::kOnboardingDemoPending, true));
  }
  // Only a guard that read the signed-in store and the box "general" sends "/home" to the demo.
  AppStartup& app = launch();
  // The logged location is the one chosen before the guards run; the router's current location
  // below shows where they sent it.
  EXPECT_TRUE(log.contains("Initial location determined: /home"));
  EXPECT_EQ(location(), "/demo");
  ASSERT_NE(app.rootView(), nullptr);
  // Compares addresses: the root view must hold the registered store itself, not a second one.
  EXPECT_EQ(app.rootView()->appManager(), &locator.get<AppManager>());
}

// Covers two things in turn: a saved light theme outlives a sign-out made during the launch, and a
// value that is not valid JSON falls back to dark without stopping the launch.
TEST_F(AppStartupTest, SavedThemeModeSurvivesTheSignOutAndAnUnreadableOneStartsDark) {
  launch();
  endLaunch();
  PreferencesStore(options.preferencesPath)
      .setValue(ThemeModeController::kPreferencesKey, QString(R"({"theme_mode":0})"));
  signIn();
  // With a user signed in, this makes the launch sign out and initialise again, so the theme
  // checked below has been through a sign-out.
  requestRecoverySignOut = true;
  AppStartup& app = launch();
  EXPECT_EQ(app.recoverySignOuts(), 1);
  ASSERT_NE(app.rootView(), nullptr);
  EXPECT_FALSE(app.rootView()->theme().colors.dark);

  endLaunch();
  // Written between launches, so the next one reads it from the file.
  PreferencesStore(options.preferencesPath)
      .setValue(ThemeModeController::kPreferencesKey, QString("{broken"));
  requestRecoverySignOut = false;
  EXPECT_TRUE(launch().rootView()->theme().colors.dark);
}

// Nobody signs in before either launch, so what changes the answer is that one run has already
// taken place.
TEST_F(AppStartupTest, OnlyTheFirstRunForcesTheServerWait) {
  launch();
  EXPECT_TRUE(locator.get<AppManager>().initForcedServerWait());
  launch();
  EXPECT_FALSE(locator.get<AppManager>().initForcedServerWait());
}

TEST_F(AppStartupTest, ReinitializationRepeatsOnlyItsStepsWithFreshServices) {
  AppStartup& app = launch();
  const int storesBefore = storesMade;
  auto* window = &app.window();
  // The services are removed first so that initApp(true) can register fresh ones, while the
  // AppStartup and its window live on.
  runTask(locator.reset());
  // Drops the launch's own messages, so the steps read below belong to the second pass alone.
  log.clear();
  test::StdoutCapture console;
  runTask(app.initApp(true));
  // 18 of the 28 steps run again. Left out are 1 to 5, 9 to 11, 22 and 29, so a new step needs a
  // decision whether it belongs to a re-initialisation.
  QStringList expected = range(7, 8) + range(12, 21) + range(23, 28);
  EXPECT_EQ(steps("initApp"), expected);
  EXPECT_EQ(console.text().find("[FCM] Initializing"), std::string::npos)
      << "the background handler stays registered";
  EXPECT_FALSE(
      log.contains("Entities cache already migrated to local storage. Skipping migration."));
  EXPECT_FALSE(log.contains("Starting Meridale App"));
  EXPECT_EQ(serviceNames(), kServiceOrder);
  EXPECT_EQ(storesMade, storesBefore + 1);
  EXPECT_EQ(&app.window(), window);
}

// What the previous run left in the store's cache for the signed-in user.
enum class StoreCache { none, accountAndUser, unreadableUser };

// One row of the table: what is in place before the last launch, and the path that launch must
// open at. The cache is written just for rows with signedIn set.
struct FirstLocationCase {
  const char* name;
  bool signedIn;
  bool configurationsKnown;
  StoreCache cache;
  const char* location;
  // Matters for rows that have a cache; with StoreCache::none the server is reachable whatever
  // this says.
  bool serverAnswers = false;
};

class FirstLocationTest : public AppStartupTest,
                          public ::testing::WithParamInterface<FirstLocationCase> {};

// Builds the state of a row step by step, then launches once more and reads the location. For
// "SignedInNoAnswerNoCache" the user entry is broken and serverAnswers is false, so
// serverReachable becomes false and the app opens at "/internet-required" although the
// configuration is known. "SignedInNoAnswerCached" has the same silent server but a readable
// cache, and gets "/home".
TEST_P(FirstLocationTest, FollowsSignInConfigurationsAndServer) {
  const FirstLocationCase& c = GetParam();
  launch();  // not a first run any more
  if (c.signedIn) {
    const std::string uid = signIn();
    auto& storage = VellStorage::instance();
    // The unreadable case gets a matching uid as well, so that its cache differs from a good one
    // by its contents and not by belonging to someone else.
    if (c.cache != StoreCache::none) runTask(storage.setString("last_uid", uid.c_str()));
    if (c.cache == StoreCache::accountAndUser) cacheOnboardedUser(uid);
    if (c.cache == StoreCache::unreadableUser) runTask(storage.setString("user", "{broken"));
  }
  if (c.configurationsKnown) {
    // The fixture withholds the seed from the server, so a configuration exists there just for the
    // rows that ask for it.
    writeServerSeed(serverPath());
    launch();
    // The place search hears of the server's configuration and caches it for the next launch.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return locator.get<LocationManager>().configs().has_value(); }));
  }
  // The server stays silent: only cached state can take a signed-in user home.
  serverReachable = c.cache == StoreCache::none || c.serverAnswers;
  launch();
  EXPECT_EQ(location(), c.location);
  EXPECT_TRUE(log.contains(QString("Initial location determined: ") + c.location));
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLocationTest,
    ::testing::Values(
        FirstLocationCase{"SignedIn", true, false, StoreCache::accountAndUser, "/home", true},
        FirstLocationCase{"SignedOutKnownConfigs", false, true, StoreCache::none, "/welcome"},
        FirstLocationCase{"SignedOutUnknownConfigs", false, false, StoreCache::none,
                          "/internet-required"},
        // The unreadable cache makes the store wait for the server, which never answers.
        FirstLocationCase{"SignedInNoAnswerNoCache", true, true, StoreCache::unreadableUser,
                          "/internet-required"},
        FirstLocationCase{"SignedInNoAnswerCached", true, false, StoreCache::accountAndUser,
                          "/home"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppStartupTest, HeldBoxLockShowsTheFailureScreenEvenInTrayMode) {
  // Saved so that the later checks, a visible window without the Qt::Tool flag, show that the
  // failure screen appears whatever the tray setting says.
  saveSettings([](SettingsBox& s) { return s.set(SettingsBox::kShowInSystemTray, true); });
  // Another process holds the lock of the box "settings".
  QProcess holder;
  // --no-fork: the one process that holds the lock is the one killed below.
  holder.start("flock", {"--no-fork", options.boxFolder + "/settings.lock", "sh", "-c",
                         "echo locked; exec sleep 60"});
  // flock runs its command after it has taken the lock, so the first output proves that the lock
  // is held before the app starts.
  ASSERT_TRUE(holder.waitForReadyRead(5000));

  AppStartup& app = launch();
  ASSERT_TRUE(app.failure().has_value());
  EXPECT_NE(app.failure()->indexOf("settings"), -1) << app.failure()->toStdString();
  auto* screen = qobject_cast<StartupFailureApp*>(app.window().rootView());
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_FALSE(app.window().windowFlags().testFlag(Qt::Tool));
  // Start-up stops at step 12 of initApp and step 4 of startApp, so there is neither a router nor
  // a registered service, as checked below.
  EXPECT_EQ(steps("initApp"), range(1, 5) + range(7, 12));
  EXPECT_EQ(steps("startApp"), QStringList({"2", "4"}));
  EXPECT_TRUE(log.at(LogLevel::error)
                  .contains("App initialization failed. Showing the startup failure screen."));
  EXPECT_EQ(app.router(), nullptr);
  EXPECT_TRUE(locator.registeredTypeNames().empty());
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
  // Keeps a picture of the failure screen for people to look at; the test does not depend on
  // whether it could be saved.
  app.window().grab().save(qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", test::tempRoot()) +
                           "/startup_failure_window.png");
  endLaunch();
  // The box "general" was not locked, so the missing flag shows that the failed launch did not
  // write it.
  EXPECT_FALSE(generalHasFirstRunFlag());

  holder.kill();
  // The lock is released when the process ends, so the next launch has to wait for that end and
  // not just for the signal.
  holder.waitForFinished();
  launch();
  // The failed launch did not count: this one is the first run again.
  EXPECT_TRUE(log.contains("First run detected. Setting up default window size and position."));
  EXPECT_TRUE(generalHasFirstRunFlag());
}

// The embedded cloud's files are this computer's data, not a copy: a damaged one is never
// replaced unasked. The failure screen offers to set it aside, keeps it, and starts again.
TEST_F(AppStartupTest, ADamagedCloudDatabaseIsSetAsideOnlyWhenAskedAndKept) {
  int restarts = 0;
  // Stands in for the real restart, so that a click on the button can be counted.
  options.restart = [&] { ++restarts; };
  for (const char* name : {"documents.sqlite", "auth.sqlite"}) {
    SCOPED_TRACE(name);
    restarts = 0;
    // Creates both databases in working order, so the failure further down can come from the
    // damage alone.
    launch();
    ASSERT_FALSE(startup->failure().has_value());
    endLaunch();
    const QString path = options.dataFolder + "/cloud/" + name;
    // SQLite takes newer pages from the -wal file, so one left behind could hide the damage done
    // to the main file.
    QFile::remove(path + "-wal");
    // The returned bytes are compared with the file set aside at the end, to prove that it was
    // kept unchanged.
    const QByteArray damaged = test::rewriteFile(path, test::junkFirstPage);

    launch();
    ASSERT_TRUE(startup->failure().has_value());
    auto* screen = qobject_cast<StartupFailureApp*>(startup->window().rootView());
    ASSERT_NE(screen, nullptr);
    auto* button = screen->findChild<QPushButton*>(StartupFailureApp::kRecoveryButtonName);
    ASSERT_NE(button, nullptr) << "no way out is offered";
    EXPECT_EQ(button->text(), "Set aside and start again");
    QStringList texts;
    for (const QLabel* label : screen->findChildren<QLabel*>()) texts << label->text();
    // The screen must name the file that is damaged, here one of the two while the other is
    // intact.
    EXPECT_TRUE(texts.join("\n").contains(QString("Damaged: ") + name))
        << texts.join("\n").toStdString();
    EXPECT_TRUE(QFile::exists(path)) << "nothing is set aside unasked";
    EXPECT_EQ(restarts, 0);

    button->click();
    // Checked without waiting, so setting the file aside and asking for the restart have to happen
    // within the click itself.
    EXPECT_EQ(restarts, 1);
    // Once disabled, the button cannot be clicked a second time to set aside a file or restart
    // again.
    EXPECT_FALSE(button->isEnabled());
    QFile aside(path + ".corrupt-1");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the damaged file is kept";
    EXPECT_EQ(aside.readAll(), damaged);
    // The old path must be free, so that the next launch makes a new database there and starts
    // normally.
    EXPECT_FALSE(QFile::exists(path));

    launch();
    EXPECT_FALSE(startup->failure().has_value()) << startup->failure()->toStdString();
    endLaunch();
  }
}

// An embedded cloud that lost its documents (set aside, or cut to nothing) would wipe what this
// device still caches of the account: it is written back, and the screen says so.
TEST_F(AppStartupTest, AnEmptiedCloudGetsBackWhatThisDeviceCached) {
  const std::string uid = signIn();
  // The client file the app itself uses for this server database, so whatever is read through it
  // counts as this device's cache.
  const QString client = options.dataFolder + "/cloud/documents.sqlite-client";
  writeServerDocument(serverPath(), "accounts", uid, {{"id", uid}});
  for (const char* id : {"e1", "e2"})
    writeServerDocument(serverPath(), "entities", id, {{"id", id}, {"users", {uid}}});
  // Opens a short-lived store on the app's own files and asks the server's side for a document.
  // Before the loss this also fills the client file; afterwards it tells whether the document is
  // back on the server and not merely cached. The store closes on return, which leaves the files
  // to the launch.
  const auto read = [&](const std::string& collection, const std::string& id) {
    EmbeddedDocumentStore documents({.databasePath = serverPath(),
                                     .currentUid = [uid] { return std::optional(uid); },
                                     .clientDatabasePath = client});
    return runTask(documents.get(collection, id, DocumentStore::Source::server)).exists;
  };
  // A previous run read them into this device's cache.
  ASSERT_TRUE(read("accounts", uid) && read("entities", "e1") && read("entities", "e2"));
  QFile::remove(serverPath() + "-wal");
  // A database file of zero bytes is a valid empty one to SQLite, so this is a cloud without
  // documents, not a damaged one. The -wal file goes first because it could still hold the old
  // pages.
  QFile(serverPath()).resize(0);

  AppStartup& app = launch();
  ASSERT_FALSE(app.failure().has_value()) << app.failure()->toStdString();
  SnackBar* snack = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (snack = app.window().findChild<SnackBar*>()); }, 2000));
  // The account is mentioned by itself and the 2 counts e1 and e2.
  EXPECT_EQ(snack->text(),
            "The cloud on this computer was empty. Your account and 2 entities "
            "were restored from this device's copy.");
  EXPECT_TRUE(
      log.contains("The embedded cloud held no documents; wrote back this device's cached "
                   "ones."));
  // The cache as it was before the restore must be kept beside the client file.
  EXPECT_TRUE(QFile::exists(client + ".before-restore"));
  endLaunch();
  EXPECT_TRUE(read("accounts", uid) && read("entities", "e1") && read("entities", "e2"));

  AppStartup& again = launch();
  QTest::qWait(50);
  EXPECT_EQ(again.window().findChild<SnackBar*>(), nullptr) << "said once";
}

TEST_F(AppStartupTest, ThrowingWindowSetUpFallsBackToARegularWindow) {
  saveSettings([](SettingsBox& s) { return s.set(SettingsBox::kShowInSystemTray, true); });
  // Throws inside the window set-up. Unlike a locked box, this must not end the launch: the app
  // goes on to its normal first page.
  options.beforeWindowSetup = [] { throw std::runtime_error("no window manager"); };
  AppStartup& app = launch();
  EXPECT_TRUE(log.at(LogLevel::error)
                  .contains("Could not set up the window. Falling back to a regular window."));
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_FALSE(app.window().windowFlags().testFlag(Qt::Tool));
  EXPECT_EQ(location(), "/internet-required");
  // This launch counts as a run, so the first-run flag is stored, unlike after a failed
  // initialisation.
  EXPECT_TRUE(generalHasFirstRunFlag());
}

// With no tray icon a hidden window could not be brought back, so the setting gives way and the
// window is shown, with one warning.
TEST_F(AppStartupTest, TrayModeWithoutATrayIconStillShowsTheWindow) {
  saveSettings([](SettingsBox& s) { return s.set(SettingsBox::kShowInSystemTray, true); });
  AppStartup& app = launch();
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_EQ(
      log.at(LogLevel::warning)
          .count("Tray mode is on but there is no tray icon to reveal the window. Showing it."),
      1);
}

TEST_F(AppStartupTest, WindowTakesTheSavedGeometryAndOptions) {
  struct Case {
    bool resizable;
    double width, height;
    QSize size;
  };
  // The last row saves 300 by 300 for a resizable window, which must open at 400 by 700 because
  // that is its minimum size. The other two open at the size saved.
  for (const Case& c : {Case{false, 500, 800, {500, 800}}, Case{true, 420, 720, {420, 720}},
                        Case{true, 300, 300, {400, 700}}}) {
    SCOPED_TRACE(c.width);
    // Ends the previous case's launch before writing, so the window reference below must not be
    // used beyond its own turn of the loop.
    saveSettings([&](SettingsBox& s) -> QCoro::Task<> {
      co_await s.set(SettingsBox::kResizableWindow, c.resizable);
      co_await s.set(SettingsBox::kAlwaysOnTop, true);
      co_await s.set(SettingsBox::kWindowWidth, c.width);
      co_await s.set(SettingsBox::kWindowHeight, c.height);
      co_await s.set(SettingsBox::kWindowX, 30.0);
      co_await s.set(SettingsBox::kWindowY, 40.0);
    });
    MainWindow& window = launch().window();
    EXPECT_EQ(window.size(), c.size);
    // A window of fixed size has its minimum and maximum both at the saved size, 500 by 800 in the
    // first row; a resizable one keeps the 400 by 700 minimum.
    EXPECT_EQ(window.minimumSize(), c.resizable ? QSize(400, 700) : c.size);
    EXPECT_EQ(window.maximumSize() == c.size, !c.resizable);
    EXPECT_EQ(window.pos(), QPoint(30, 40));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  }
}

TEST_F(AppStartupTest, RecoverySignOutHappensOncePerLaunch) {
  launch();
  signIn();
  // A faulty store asks for the recovery sign-out after every init, also its own re-init.
  requestRecoverySignOut = true;
  AppStartup& app = launch();
  EXPECT_EQ(app.recoverySignOuts(), 1);
  // Two stores ask for the sign-out in this launch. The first request is carried out with this
  // warning; the second, from the store made by the re-initialisation, is refused with the error
  // below, which keeps the launch from signing out in a loop.
  EXPECT_EQ(
      log.at(LogLevel::warning).count("Account-doc recovery requires sign-out; performing now."),
      1);
  EXPECT_EQ(log.at(LogLevel::error)
                .count("Account-doc recovery asked for another sign-out in this launch; "
                       "continuing without it."),
            1);
  EXPECT_FALSE(app.auth()->currentUser().has_value());
  EXPECT_EQ(location(), "/internet-required");
  // The refused request must still leave a complete set of services, each registered once.
  EXPECT_EQ(serviceNames(), kServiceOrder);
  // The re-initialisation ran inside the launch's step 25, which then ended the launch's run.
  EXPECT_EQ(steps("initApp"),
            range(1, 5) + range(7, 25) + range(7, 8) + range(12, 21) + range(23, 28));
}

TEST_F(AppStartupTest, SignOutShowsWelcomeInTheSameWindowWithAFreshStore) {
  launch();
  signIn();
  AppStartup& app = launch();
  ASSERT_TRUE(app.auth()->currentUser().has_value());
  // A QPointer turns null when its object is destroyed, which lets the test see that the old store
  // is gone without touching it.
  const QPointer<AppManager> old = &locator.get<AppManager>();
  Router* router = app.router();
  AppManager* replaced = nullptr;
  QObject::connect(&app, &AppStartup::appManagerReplaced, &app,
                   [&](AppManager& store) { replaced = &store; });

  // The store is destroyed in the course of its own sign-out, so afterwards old may be asked for
  // nothing but whether it is null.
  runTask(old->signOut(app.window().rootView()));
  EXPECT_TRUE(old.isNull());
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced, &locator.get<AppManager>());
  EXPECT_EQ(app.router(), router);
  // A sign-out leads to the welcome page even though no place-search configuration is known; a
  // launch in that state would open at "/internet-required".
  EXPECT_EQ(location(), "/welcome");
  EXPECT_FALSE(app.auth()->currentUser().has_value());
  EXPECT_FALSE(replaced->isAuthenticated());
  EXPECT_EQ(serviceNames(), kServiceOrder);

  // The fresh store serves the next user.
  const AuthUser next = runTask(app.auth()->signInAnonymously());
  // The new anonymous user has no account document yet, so the right answer from a working store
  // is AccountNotFound.
  EXPECT_TRUE(std::holds_alternative<AccountNotFound>(runTask(replaced->checkAccountExistence())));
  EXPECT_EQ(replaced->uid(), next.uid);
}

TEST_F(AppStartupTest, ASessionTheCloudEndsSignsOutToTheWelcomePageSayingWhy) {
  launch();
  EmbeddedAuth::Options here;
  here.serverFolder = options.dataFolder + "/cloud";
  here.sessionPath = options.dataFolder + "/auth_session.json";
  // Both devices share the server folder but keep their own session file, so they can be signed in
  // to one account independently.
  EmbeddedAuth::Options elsewhere = here;
  elsewhere.sessionPath = dir.path() + "/other_device.json";
  std::string uid;
  {
    // The block closes this client before the launch, which then finds the session in the file.
    EmbeddedAuth device(here);
    uid = runTask(device.createUserWithEmailAndPassword("ann@example.org", "secret12")).user.uid;
  }
  cacheOnboardedUser(uid);
  AppStartup& app = launch();
  ASSERT_TRUE(app.auth()->currentUser().has_value());
  ASSERT_FALSE(location().startsWith("/welcome")) << location().toStdString();
  const QPointer<AppManager> old = &locator.get<AppManager>();

  // The account is deleted on another device: this one's session goes with it.
  EmbeddedAuth other(elsewhere);
  runTask(other.signInWithEmailAndPassword("ann@example.org", "secret12"));
  runTask(other.deleteUser());

  // Nothing tells the app about the deletion; it has to notice by itself that its session ended,
  // and gets up to five seconds for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return location().startsWith("/welcome"); }, 5000))
      << location().toStdString();
  // The reason travels in the address, which is how the welcome page knows to show its notice. An
  // ordinary sign-out has none.
  EXPECT_EQ(location(), "/welcome?signedOut=sessionEnded");
  EXPECT_TRUE(old.isNull()) << "the store was replaced as by a sign-out";
  EXPECT_FALSE(app.auth()->currentUser().has_value());
  // The cached uid must go as well, or a later launch would find a last user whose account no
  // longer exists.
  EXPECT_FALSE(runTask(VellStorage::instance().getString("last_uid")).has_value());
  EXPECT_TRUE(log.contains("User signed out successfully. Redirecting to Welcome screen"));
  WelcomePage* page = nullptr;
  // The page may exist before its notice is visible, so the wait covers both.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    page = app.window().findChild<WelcomePage*>();
    return page && page->notice() && page->notice()->isVisible();
  }));
  EXPECT_EQ(page->notice()->text(), AppLocalizations::of(page).onboardingWelcomeSessionEnded());
}

TEST_F(AppStartupTest, ALinkTheAppDoesNotKnowSaysSoInASnack) {
  AppStartup& app = launch();
  QPointer<SnackBar> previous;
  // The second link has the form of an account action but carries just a mode, and must be
  // answered like a wholly unknown one.
  for (const char* link : {"meridale://nothing/here", "meridale://auth/action?mode=verifyEmail"}) {
    SCOPED_TRACE(link);
    app.openLink(link);
    SnackBar* snack = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The snack of the previous link may still be in the window, so it is skipped and a
          // different one is waited for.
          for (SnackBar* shown : app.window().findChildren<SnackBar*>())
            if (shown != previous) snack = shown;
          return snack != nullptr;
        },
        2000));
    // Held in a QPointer because the snack may be destroyed before the next search, and then
    // compares as null.
    previous = snack;
    EXPECT_EQ(snack->text(), AppLocalizations::of(app.rootView()).authActionLinkUnknown());
    EXPECT_TRUE(log.contains("Ignored a link that is not an account action"));
  }
}

TEST_F(AppStartupTest, ErrorsAtAndAfterStartUpBecomeOneReportEach) {
  options.beforeWindowSetup = [] { throw std::runtime_error("no window manager"); };
  AppStartup& app = launch();
  // A logged error reaches crash reporting through the logger.
  EXPECT_EQ(reportsOf("no window manager"), 1);
  const auto reports = crashReports();
  ASSERT_FALSE(reports.empty());
  // The release is written as name@version+build, with both numbers taken from the build's
  // configuration.
  EXPECT_EQ(reports.front()["release"],
            std::string("meridale@") + MERIDALE_VERSION + "+" + MERIDALE_BUILD_NUMBER);

  // A detached task that fails: logged once, reported once by the crash layer's own hook.
  app.router()->go("/welcome");
  // The task throws before its first suspension, so it has failed by the time startDetached()
  // returns and the checks need no wait.
  startDetached([]() -> QCoro::Task<> {
    throw std::runtime_error("lost task");
    // Not reached, but it makes the lambda a coroutine: the exception then ends up in the task
    // instead of leaving the call.
    co_return;
  }());
  EXPECT_EQ(log.at(LogLevel::error).count("Unhandled async error"), 1);
  EXPECT_EQ(reportsOf("lost task"), 1);
  // Kept in a variable because crumbs refers into one of its reports.
  const auto last = crashReports();
  const auto& crumbs = std::find_if(last.begin(), last.end(), [](const auto& report) {
                         return report["exception"]["values"][0]["value"] == "lost task";
                       })->at("breadcrumbs");
  ASSERT_FALSE(crumbs.empty());
  // The navigation just before the failure must be the newest breadcrumb, so the report shows
  // where the user was.
  EXPECT_EQ(crumbs.back()["category"], "navigation");
  EXPECT_EQ(crumbs.back()["data"],
            (nlohmann::ordered_json{{"from", "/internet-required"}, {"to", "/welcome"}}));
}

TEST_F(AppStartupTest, OpeningsAreCountedAndSignOutResetsOnlyTheKnownCounters) {
  launch();
  launch();
  EXPECT_EQ(usageCount(usage_events::kAppOpened), 2);
  // Puts the count of another event at 4 by hand, as a counter the sign-out does not reset.
  PreferencesStore(options.preferencesPath)
      .setValue(QString(EventsRecorder::kKeyPrefix) + usage_events::kMyCustomTimePicked,
                QString(R"({"name":"event_my_custom_time_picked","count":4,"extra":{}})"));
  ASSERT_EQ(analyticsEvents().filter("app_open").size(), 2);
  const std::string uid = signIn();
  // Makes the third launch sign out on its way. The opening count goes from 2 to nothing and then
  // to 1, while the other counter stays at 4.
  requestRecoverySignOut = true;
  launch();
  // The sign-out removed the opening counter; the launch then counted its opening afresh.
  EXPECT_EQ(usageCount(usage_events::kAppOpened), 1);
  EXPECT_EQ(usageCount(usage_events::kMyCustomTimePicked), 4);
  // The analytics record starts again with the sign-out and names nobody.
  EXPECT_EQ(analyticsEvents().filter("app_open").size(), 1);
  EXPECT_EQ(analyticsEvents().count("signed_out"), 1);
  QFile record(options.dataFolder + "/analytics.jsonl");
  ASSERT_TRUE(record.open(QIODevice::ReadOnly));
  // Searches the raw bytes, so the uid is found in whichever field it might stand.
  EXPECT_FALSE(record.readAll().contains(QByteArray::fromStdString(uid)));
}

TEST_F(AppStartupTest, SignedInUserCanStoreTheirPicture) {
  launch();
  signIn();
  AppStartup& app = launch();
  const std::string uid = app.auth()->currentUser()->uid;
  QImage picture(8, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));

  // The picture's view, in the language the root view gives its pages.
  auto* view = new QWidget(&app.window());
  // Placed on the view before the upload, whose sheet needs a language for its texts.
  new LocalizationScope(view, *AppLocale::parse(u"en"));
  view->show();
  auto& pictures = locator.get<CloudStorageService>();
  // The folder is named after the signed-in user's uid, which is what separates this upload from
  // the refused one below.
  const QString folder = QString::fromStdString("profilePictures/" + uid);
  // The progress sheet closes by itself once the address is read.
  const UploadResult address = runTask(
      pictures.uploadLocallyResized(view, png, "user_" + QString::fromStdString(uid) + ".png",
                                    folder, QString::fromStdString(uid)));
  ASSERT_TRUE(address.has_value());
  EXPECT_TRUE(QFile::exists(QUrl(*address).toLocalFile())) << address->toStdString();

  // Another user's folder is refused: the sheet shows the error and Cancel leaves it with none.
  auto refused = pictures.uploadLocallyResized(view, png, "user_x.png", "profilePictures/x", "x");
  LoadingTaskBottomSheet* sheet = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto* shown : app.window().findChildren<LoadingTaskBottomSheet*>()) {
      // The sheet of the first upload may not have been deleted yet, so the right one is
      // recognised by its error state.
      if (shown->situation() == UploadSheetSituation::error) sheet = shown;
    }
    return sheet != nullptr;
  }));
  runTask(sheet->cancel());
  // Cancelling lets the upload finish with no address instead of an exception.
  EXPECT_EQ(runTask(std::move(refused)), std::nullopt);
}

}  // namespace
}  // namespace meridale
