/*
 * Checks the settings hub: its rows, version footer, language badge, notification banner,
 * navigation and log-out, with a few free functions behind them. A fixture test arranges the fakes
 * first, since the page asks for the notification settings as it opens, then calls open(), taps a
 * control and lets settle() run the queued events and tasks before it reads the page. Without a
 * setSettings() call that question waits until the test completes it. The log-out tests go through
 * the bottom sheet and wait in real time for the showWelcome callback, which they take as the end
 * of the log-out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractButton>
#include <QLabel>

#include "app/pages/settings/app_version_info.h"
#include "app/pages/settings/notifications_reminder.h"
#include "app/pages/settings/settings_page.h"
#include "app/pages/settings/settings_rows.h"
#include "app/pages/settings/tests/settings_pages_fixture.h"
#include "app/services/app_manager/session_services.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/default_bottom_bar.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/async_loading_builder.h"
#include "packages/vell_storage/vell_storage.h"
#include "tests/support/accessibility_audit.h"

namespace meridale::settings_test {
namespace {

// withEntity is handed to the base constructor because the account and its entities are cached
// there, before a test body could change them.
class SettingsHubTest : public SettingsPagesTest {
 protected:
  explicit SettingsHubTest(bool withEntity = true) : SettingsPagesTest(withEntity) {}
  // The window's layout takes the page over, so a test deletes it only when closing the page is
  // part of the test.
  SettingsPage* open() { return show(new SettingsPage(*settingsBox, services())); }
  // Visibility is asked relative to the window, and the height is checked as well, so a banner
  // that is visible but squeezed to nothing counts as not shown.
  bool bannerShown(SettingsPage* page) const {
    return page->banner()->isVisibleTo(&window) && page->banner()->height() > 0;
  }
};

// TEST_F builds its fixture without arguments, so the variant without entities needs a class of
// its own.
class SettingsHubWithoutEntitiesTest : public SettingsHubTest {
 protected:
  SettingsHubWithoutEntitiesTest() : SettingsHubTest(false) {}
};

TEST(PackageVersionTextTest, FollowsTheRequestAndTheBuildNumber) {
  QWidget context;
  new LocalizationScope(&context, AppLocale(u"en"));
  using Status = PackageInfoState::Status;
  const PackageInfo built{"meridale", "1.2.3", "45", std::nullopt};
  const PackageInfo unnumbered{"meridale", "1.2.3", "", std::nullopt};
  struct Case {
    PackageInfoState state;
    bool withBuild;
    QString expected;
  };
  // The failed and pending rows carry a complete PackageInfo, which proves that the status goes
  // before the version. Among the answered rows the build number appears just when it is asked for
  // and not empty: build 45 gives "v1.2.3 (45)", an empty build plain "v1.2.3" without empty
  // brackets.
  const Case cases[] = {
      {{Status::failed, built}, true, "Unavailable"},
      {{Status::pending, built}, false, "Checking..."},
      {{Status::answered, unnumbered}, true, "v1.2.3"},
      {{Status::answered, unnumbered}, false, "v1.2.3"},
      {{Status::answered, built}, false, "v1.2.3"},
      {{Status::answered, built}, true, "v1.2.3 (45)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(packageVersionText(&context, c.state, c.withBuild), c.expected)
        << c.expected.toStdString();
}

// The default preference and US English get no badge, Hindi with its own word gets one. The last
// title is in capitals and still counts as the English word, so letter case must not matter.
TEST(LanguageBadgeTest, OnlyForAChosenLanguageThatTranslatesTheTitle) {
  EXPECT_FALSE(showsLanguageBadge(LocalePreference(), "Language"));
  EXPECT_FALSE(showsLanguageBadge(LocalePreference(LocalePreference::englishUS), "Language"));
  EXPECT_TRUE(
      showsLanguageBadge(LocalePreference(LocalePreference::hindi), QString::fromUtf8("भाषा")));
  // The German catalogue keeps the English word.
  EXPECT_FALSE(showsLanguageBadge(LocalePreference(LocalePreference::german), "LANGUAGE"));
}

TEST(BellPictureTest, TheBellTakesTheInkOfItsSurfaceAndTheBadgeItsColour) {
  // White on the light theme's pale tiles, the picture's own bell would vanish.
  const std::unique_ptr<QWidget> bell(bellPicture(38, Qt::black, Qt::red));
  QImage image(bell->size(), QImage::Format_ARGB32);
  // A new QImage holds uninitialised memory, so it is filled before anything is drawn on it.
  image.fill(Qt::white);
  bell->render(&image);
  // At size 38 the point (19, 20) lies near the middle, on the bell's body, and (28, 8) at the
  // upper right, on the badge.
  const QColor body = image.pixelColor(19, 20);
  const QColor badge = image.pixelColor(28, 8);
  EXPECT_LT(body.lightness(), 60) << body.name().toStdString();
  EXPECT_GT(badge.red(), 200) << badge.name().toStdString();
  // The green limit is needed too: a white pixel has a red of 255 and would pass the line above.
  EXPECT_LT(badge.green(), 60) << badge.name().toStdString();
}

TEST_F(SettingsHubTest, ShowsTheRowsTheFooterAndNoBadgeInEnglish) {
  // Set before the page opens, so the banner is already decided once show() has settled.
  setSettings(AuthorizationStatus::notDetermined);
  SettingsPage* page = open();
  test::saveScreenshot(window.grab().toImage(), "settings_hub_banner");
  ASSERT_EQ(page->rows().size(), 8);
  QStringList titles;
  for (SettingsNavTile* row : page->rows()) titles.append(row->titleLabel()->text());
  EXPECT_EQ(titles, (QStringList{"Account", "Language", "Timezone", "Reminders", "App Settings",
                                 "Report an issue", "Changelogs", "About"}));
  EXPECT_EQ(page->languageBadge(), nullptr);
  EXPECT_EQ(page->versionInfo()->versionLabel()->text(), "MERIDALE v1.2.3");
  EXPECT_TRUE(bannerShown(page));
  // Reached directly (nothing below it), the hub still has its way back.
  auto* bar = page->findChild<AdaptiveAppBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar->backButton(), nullptr);
  EXPECT_EQ(bar->content()->titleLabel()->text(), "Manage Settings");

  // The fixture passes the controller's change on to the LocalizationScope, and settle() lets the
  // page redraw. German is a chosen language, yet it gets no badge.
  runTask(locale.setPreference(LocalePreference(LocalePreference::german)));
  settle();
  EXPECT_EQ(page->languageBadge(), nullptr);
  // The language page changes the language over the hub: the bar follows.
  runTask(locale.setPreference(LocalePreference(LocalePreference::arabic)));
  settle();
  EXPECT_EQ(bar->content()->titleLabel()->text(), "إدارة الإعدادات");
}

// Each row is a button named by its title, in the language shown, and Tab reaches it.
TEST_F(SettingsHubTest, EveryRowIsNamedInTheLanguageShownAndReachedWithTab) {
  test::AccessibilityOn on;
  setSettings(AuthorizationStatus::notDetermined);
  SettingsPage* page = open();
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
  // A row may be the button itself or hold one. With no button or no accessible interface the name
  // is empty, so the comparison fails instead of the test crashing.
  const auto nameOf = [](QWidget* row) {
    auto* button = qobject_cast<QAbstractButton*>(row);
    if (!button) button = row->findChild<QAbstractButton*>();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    return node ? node->text(QAccessible::Name) : QString();
  };
  // Index 1 is the Language row. Just the start of the name is compared, which leaves room for
  // more text after the title.
  EXPECT_TRUE(nameOf(page->rows()[1]).startsWith("Language"))
      << nameOf(page->rows()[1]).toStdString();
  runTask(locale.setPreference(LocalePreference(LocalePreference::arabic)));
  settle();
  EXPECT_TRUE(nameOf(page->rows()[1]).startsWith(QString::fromUtf8("اللغة")))
      << nameOf(page->rows()[1]).toStdString();
  EXPECT_EQ(test::keyboardAndReaderFaults(&window), QStringList());
}

TEST_F(SettingsHubTest, RowsOpenTheirPagesByNameAndReportWritesAMail) {
  // The fixture has already provided its FakeRouter on this window. A real Router provided before
  // the page is built takes its place, so taps lead to actual locations.
  Router appRouter(appRouterConfig("/settings", [] { return test::onboardedUser(); }));
  AncestorLookup::provide(&window, &appRouter);
  QList<QUrl> opened;
  // Returning true reports the URL as opened, while the test merely records it and no mail program
  // starts.
  UrlOpener opener([&opened](const QUrl& url) {
    opened.append(url);
    return true;
  });
  AncestorLookup::provide(&window, &opener);
  SettingsPage* page = open();
  // Rows are picked by position: 4 is App Settings, 0 Account and 5 Report an issue.
  page->rows()[4]->well()->simulateTap();
  settle();
  EXPECT_EQ(appRouter.currentLocation(), "/settings/app");
  // Pages of later work are the router's not-found page for now.
  page->rows()[0]->well()->simulateTap();
  settle();
  EXPECT_EQ(appRouter.currentLocation(), "/settings/account");
  page->rows()[5]->well()->simulateTap();
  // Read without settle(), so the tap has to reach the opener before it returns. The list holds a
  // single URL, which also shows that the two taps before opened none.
  EXPECT_EQ(opened, QList<QUrl>{QUrl("mailto:support@example.com")});
}

TEST_F(SettingsHubTest, APageOpenedFromTheHubGivesItsTitleBackInTheLanguageChosenThere) {
  Router appRouter(appRouterConfig("/settings", [] { return test::onboardedUser(); }));
  AncestorLookup::provide(&window, &appRouter);
  SettingsPage* page = open();
  std::vector<QString> sent;
  // The lambda refers to the local list and the stream is a singleton that outlives the test, so
  // the connection has to be cut before the test ends.
  const auto connection = QObject::connect(
      &SystemTitleStream::instance(), &SystemTitleStream::titleSent,
      [&](const std::optional<QString>& title) { sent.push_back(title.value_or("none")); });
  page->rows()[4]->well()->simulateTap();
  settle();
  ASSERT_EQ(appRouter.currentLocation(), "/settings/app");
  // The scope is switched directly and not through the locale controller, so no preference is
  // saved.
  scope->setLocale(AppLocale(u"ar"));
  appRouter.pop();
  settle();
  QObject::disconnect(connection);
  // Calling back() on an empty vector is undefined, so an empty list has to stop the test here.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), AppLocalizations::of(&window).settingsSystemTitle());
  // Guards the comparison above, which would also hold if both sides were still in English.
  EXPECT_NE(sent.back(), "Settings");
  scope->setLocale(AppLocale(u"en"));
}

// With the filter the app installs, no label of the hub spaces Arabic letters apart, and the
// English texts get their styles' spacing back.
TEST_F(SettingsHubTest, ArabicTextsKeepTheirLettersJoinedAcrossLanguageChanges) {
  // Installed before the page is built, so its labels pass through the filter from the start. Qt
  // drops the filter from the application when this local is destroyed.
  LabelSpacingFilter filter;
  qApp->installEventFilter(&filter);
  setSettings(AuthorizationStatus::notDetermined);
  SettingsPage* page = open();
  // Lists the visible labels whose font has letter spacing. The grab renders the window first, so
  // the fonts are read as they are drawn.
  const auto spacedTexts = [this] {
    QStringList spaced;
    window.grab();
    for (QLabel* label : window.findChildren<QLabel*>())
      if (label->isVisibleTo(&window) && label->font().letterSpacing() != 0)
        spaced.append(label->text());
    return spaced;
  };
  const QStringList english = spacedTexts();
  // If no label were spaced in English, the comparisons that follow would prove nothing.
  EXPECT_TRUE(english.contains("Language")) << english.join(", ").toStdString();
  runTask(locale.setPreference(LocalePreference(LocalePreference::arabic)));
  settle();
  // Labels may stay spaced in Arabic, but just those whose text takesLetterSpacing() accepts.
  for (const QString& text : spacedTexts())
    EXPECT_TRUE(takesLetterSpacing(text)) << text.toStdString();
  test::saveScreenshot(window.grab().toImage(), "settings_hub_banner_ar");
  EXPECT_TRUE(bannerShown(page));
  runTask(locale.setPreference(LocalePreference(LocalePreference::englishUS)));
  settle();
  // The whole list is compared, order included, so a label that lost its spacing or newly gained
  // some fails the test.
  EXPECT_EQ(spacedTexts(), english);
}

TEST_F(SettingsHubTest, WithoutASupportAddressTheReportRowIsLeftOut) {
  // The struct is returned by value, so clearing the address affects this page alone.
  SettingsPageServices s = services();
  s.supportEmail.clear();
  SettingsPage* page = show(new SettingsPage(*settingsBox, std::move(s)));
  QStringList titles;
  for (SettingsNavTile* row : page->rows()) titles.append(row->titleLabel()->text());
  // Seven rows are left and those behind the gap move up: Changelogs goes from index 6 to 5.
  EXPECT_EQ(titles, (QStringList{"Account", "Language", "Timezone", "Reminders", "App Settings",
                                 "Changelogs", "About"}));
}

TEST_F(SettingsHubTest, BannerFollowsTheStatusTheCloseControlAndTheResume) {
  // Pending: no space taken.
  SettingsPage* page = open();
  EXPECT_FALSE(bannerShown(page));
  // The page asked exactly once on opening, and the question waits in the fixture's list because
  // no answer was set.
  ASSERT_EQ(pendingSettings.size(), 1u);
  pendingSettings[0].complete({AuthorizationStatus::denied, false});
  settle();
  EXPECT_TRUE(bannerShown(page));

  // A tap opens the settings page for denied, asks for not determined.
  page->banner()->card()->simulateTap();
  settle();
  EXPECT_EQ(appSettingsOpened, 1);
  EXPECT_EQ(permissionRequests, 0);

  // Allowed in the dialog, then back: hidden.
  setSettings(AuthorizationStatus::authorized);
  lifecycle->resume();
  settle();
  EXPECT_FALSE(bannerShown(page));
}

TEST_F(SettingsHubTest, ClosedBannerStaysHiddenUntilTheStorageIsCleared) {
  setSettings(AuthorizationStatus::notDetermined);
  SettingsPage* page = open();
  ASSERT_TRUE(bannerShown(page));
  page->banner()->card()->simulateTap();
  settle();
  // The faked request just counts, so the status stays not determined and the banner does not go
  // away because of it.
  EXPECT_EQ(permissionRequests, 1);
  page->banner()->closeControl()->simulateTap();
  // Read before settle(): the banner goes at once, whether or not the write to the storage has
  // finished.
  EXPECT_FALSE(bannerShown(page));
  settle();
  EXPECT_EQ(runTask(VellStorage::instance().getBool(NotificationsReminder::kBannerKey)), false);

  // As at the next launch.
  const SettingsPageServices kept = services();
  // The status is still not determined, so the stored value is all that can tell a new reminder
  // that the banner was closed. The page is its parent and deletes it.
  auto* again = new NotificationsReminder(kept, page);
  settle();
  EXPECT_FALSE(again->wanted());
  // Clearing removes the stored choice, and under the same status a third reminder wants the
  // banner again.
  runTask(VellStorage::instance().clear());
  auto* afterSignOut = new NotificationsReminder(kept, page);
  settle();
  EXPECT_TRUE(afterSignOut->wanted());
}

TEST_F(SettingsHubWithoutEntitiesTest, NoBannerWithoutEntities) {
  setSettings(AuthorizationStatus::notDetermined);
  SettingsPage* page = open();
  test::saveScreenshot(window.grab().toImage(), "settings_hub");
  // wanted() does not take the entities into account, so it can be true while the banner stays
  // hidden, as here.
  EXPECT_TRUE(page->banner()->wanted());
  EXPECT_FALSE(bannerShown(page));

  window.resize(900, 760);
  settle();
  // At most 600 wide and centred; the thin scroll bar takes a few pixels.
  SettingsNavTile* first = page->rows()[0];
  EXPECT_LE(first->width(), 600);
  EXPECT_GE(first->width(), 590);
  const int left = first->mapTo(&window, QPoint()).x();
  // Left and right margins may differ by 8 pixels. A row of 592 that starts at 150 leaves 900 -
  // 150 - 592 = 158 on the right, which just passes.
  EXPECT_NEAR(left, window.width() - left - first->width(), 8);
}

TEST_F(SettingsHubTest, LogOutKeepsOnlyTheWindowGeometryAndShowsWelcome) {
  setSettings(AuthorizationStatus::authorized);
  bool welcomed = false;
  // The log-out gets the box it has to empty from the first callback and ends at the second, which
  // the test waits for.
  store->setSessionServices({.settingsBox = [this] { return &settings; },
                             .showWelcome = [&welcomed] { welcomed = true; }});
  // These four keys have to survive the log-out, and the two settings stored after them have to
  // go.
  for (const auto* setting : {&SettingsBox::kWindowX, &SettingsBox::kWindowY,
                              &SettingsBox::kWindowWidth, &SettingsBox::kWindowHeight})
    runTask(settings.set(*setting, 10.0));
  runTask(settings.set(SettingsBox::kShowSeconds, true));
  runTask(settings.set(SettingsBox::kVisualDensity, 2));
  SettingsPage* page = open();
  ASSERT_EQ(page->accountButtonLabel(), "Log out");

  // Dismissed: still signed in, the button idle.
  page->accountButton()->simulateTap();
  // The sheet enters on the manual animation clock, which settle() moves on by at least the time
  // given, so it has arrived before it is used.
  settle(StupidBottomSheet::kEnterMs);
  ASSERT_TRUE(topEntry());
  topEntry()->close();
  settle(300);
  EXPECT_TRUE(auth.currentUser());
  EXPECT_FALSE(page->accountButtonBuilder()->loading());

  page->accountButton()->simulateTap();
  settle(StupidBottomSheet::kEnterMs);
  ASSERT_TRUE(topEntry());
  auto* confirm = topEntry()->findChild<QAbstractButton*>("confirm");
  ASSERT_TRUE(confirm);
  confirm->click();
  // Runs the event loop in real time until the callback comes, for five seconds at most. User and
  // box are read only after that, when the log-out is through.
  ASSERT_TRUE(QTest::qWaitFor([&] { return welcomed; }, 5000));
  EXPECT_FALSE(auth.currentUser());
  // boxKeys() sorts its result, hence the alphabetical order.
  EXPECT_EQ(boxKeys(), (QStringList{"window_height", "window_width", "window_x", "window_y"}));
}

// A sign-out's service reset destroys the store while the hub is still open, and the language
// reset that follows redraws the hub: it keeps its button and reads nothing of the old store.
TEST_F(SettingsHubTest, ARedrawAfterTheStoreIsGoneKeepsTheAccountButton) {
  // Signed in this way, the account button reads "Reset App" and not "Log out".
  auth.signInAs("u1", true);
  SettingsPage* page = open();
  ASSERT_EQ(page->accountButtonLabel(), "Reset App");
  auth.user.reset();
  // The page's services hold the raw pointer from store.get(), which dangles from here on, so the
  // redraw below must not follow it.
  store.reset();
  // sendEvent() delivers at once and does not take the event over, so it can live on the stack.
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(page, &change);
  settle();
  EXPECT_EQ(page->accountButtonLabel(), "Reset App");
}

// Relative luminance of an sRGB colour: each channel is made linear, then weighted by how bright
// the eye sees it. The weights add up to 1, so black gives 0 and white 1.
double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The account button is red in either theme, under a label that reads on it.
TEST(DestructiveGradientTest, IsRedInTheLightAndTheDarkTheme) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ThemeProvider theme{dark ? getDarkTheme(0) : getLightTheme(0)};
    QWidget page;
    AncestorLookup::provide(&page, &theme);
    for (const QColor& stop : destructiveGradient(&page)) {
      // The margin of 40 keeps greys and browns close to grey out: a stop with red 200 needs green
      // and blue below 160.
      EXPECT_GT(stop.red(), stop.green() + 40) << stop.name().toStdString();
      EXPECT_GT(stop.red(), stop.blue() + 40) << stop.name().toStdString();
      // The contrast ratio puts the lighter colour on top, so it does not matter which of the two
      // that is. A white label on a stop of luminance 0.2 gives 1.05 / 0.25 = 4.2, above the 3.0
      // required.
      const double a = luminance(stop), b = luminance(destructiveLabel(&page));
      EXPECT_GT((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0) << stop.name().toStdString();
    }
  }
}

// Log out with writes the server has not taken: the sheet says how many, and either waits for
// them and then logs out, or logs out and discards them.
TEST_F(SettingsHubTest, LogOutWithUnsentChangesWaitsForThemOrDiscardsThem) {
  // The order counts: the waiting pass leaves "Ana B" on the server, and the discarding pass then
  // checks that this is still there and not "Cleo B".
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "discard" : "wait");
    auth.signInAs("u1");
    bool welcomed = false;
    store->setSessionServices({.showWelcome = [&welcomed] { welcomed = true; }});
    // The network goes off before the writes, so they stay queued.
    documents.disableNetwork();
    const std::string name = discard ? "Cleo" : "Ana";
    // Started without waiting, since the server cannot take the writes while the network is off.
    startDetached(documents.set("accounts", "u1", {{"name", name}}, true));
    startDetached(documents.set("accounts", "u1", {{"name", name + " B"}}, true));
    settle();
    // Both writes set the same field of the same document and still count as two.
    ASSERT_EQ(store->unsentChanges(), 2u);
    SettingsPage* page = open();

    page->accountButton()->simulateTap();
    settle(StupidBottomSheet::kEnterMs);
    ASSERT_TRUE(topEntry());
    EXPECT_EQ(topEntry()->findChild<QLabel*>("title")->text(), "Changes not saved yet");
    EXPECT_EQ(topEntry()->findChild<QLabel*>("message")->text(),
              "2 changes have not reached the server yet. Wait until they are saved, or log out "
              "now and lose them.");
    // The sheet's cancel button means waiting for the changes, its confirm button logging out now.
    auto* choice = topEntry()->findChild<QAbstractButton*>(discard ? "confirm" : "cancel");
    ASSERT_TRUE(choice);
    choice->click();
    if (!discard) {
      // Still signed in while the changes wait; once they are sent the log-out goes on.
      settle(300);
      // settle() moves only the animation clock, so real time passes here too, giving a log-out
      // that does not wait the chance to show itself.
      QTest::qWait(300);
      EXPECT_TRUE(auth.currentUser());
      EXPECT_TRUE(page->accountButtonBuilder()->loading());
      documents.enableNetwork();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return welcomed; }, 5000));
    EXPECT_FALSE(auth.currentUser());
    // The same user signs in again with the network on, so a write left in the queue would go out
    // now and show up in the checks below.
    auth.signInAs("u1");
    documents.enableNetwork();
    QTest::qWait(100);
    EXPECT_EQ(documents.unsentWriteCount(), 0u) << "nothing of the signed-out user stays queued";
    // Asks the server itself, as a local copy could still hold the discarded name.
    const auto server = runTask(documents.get("accounts", "u1", DocumentStore::Source::server));
    EXPECT_EQ(server.data.value("name", ""), "Ana B") << "the waited-for changes went out, the "
                                                         "discarded ones never";
    // The page goes before the store its services point to. It also has to leave the layout,
    // because topEntry() looks at the first page there.
    delete page;
    store = std::make_unique<ProbeStore>(auth, documents, locator,
                                         AppManager::Options{.timers = &timers});
  }
}

}  // namespace
}  // namespace meridale::settings_test
