/*
 * Checks the timezone page and the issue mail it can write when the device's zone is of no use.
 * The device zone is a file in a temporary directory, read by a real LinuxProvider, so a test
 * writes the file, taps Auto Detect and reads the field, the row's description and the error card.
 * Writing the file changes nothing on the page until the zone is read again. Mails are caught by a
 * recording UrlOpener, and the text builders are also tested directly at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>

#include "app/pages/settings/tests/settings_pages_fixture.h"
#include "app/pages/settings/timezone/timezone_detection_error.h"
#include "app/pages/settings/timezone/timezone_issue_report.h"
#include "app/pages/settings/timezone/timezone_settings_page.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/settings_tiles/auto_detect_timezone_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/tests/screenshot.h"
#include "packages/local_timezone/linux_provider.h"
#include "packages/local_timezone/local_timezone.h"
#include "platform/analytics/embedded_analytics.h"

namespace meridale::settings_test {
namespace {

// Keeps the names of the analytics events.
class TimezoneEventLog : public EmbeddedAnalytics {
 public:
  QCoro::Task<> logEvent(std::string name, AnalyticsParams) override {
    names.push_back(std::move(name));
    co_return;
  }
  std::vector<std::string> names;
};

// The user "u1" in Paris, signed in with the account e-mail ana@example.com, on a device whose
// zone the test writes into a temporary /etc/timezone. Turning Auto Detect on waits for
// `releaseRefresh` while `holdRefresh` is set, so a change can be caught in flight.
class TimezonePageTest : public SettingsPagesTest {
 protected:
  // The provider is installed before the new store starts, so that the store finds the test's zone
  // and not the one of the machine. The cache has to be complete before _initFromCache() reads it.
  explicit TimezonePageTest(bool accountEmail = true) {
    EXPECT_TRUE(QDir(dir.path()).mkpath("zone-root/etc"));
    LinuxProvider::Sources sources;
    // No TZ variable is reported, and of the three paths the fixture creates only the etc
    // directory, so the timezone file alone decides the zone.
    sources.tzVariable = [] { return std::optional<std::string>(); };
    sources.localtimePath = zonePath("etc/localtime");
    sources.timezonePath = zonePath("etc/timezone");
    sources.zoneinfoDir = zonePath("usr/share/zoneinfo");
    LocalTimezone::setProvider(std::make_shared<LinuxProvider>(sources));

    // Replaces the base fixture's store, because the refresh hook can be passed only through the
    // options. The new store has to be loaded and completed once more.
    store = std::make_unique<ProbeStore>(
        auth, documents, locator,
        AppManager::Options{.timers = &timers,
                            .refreshHomeWidgets = [this](std::string) -> QCoro::Task<> {
                              ++changesRun;
                              // Counted before the wait, so a change held at the gate already
                              // shows in changesRun.
                              if (!holdRefresh) co_return;
                              auto waiting = refreshGate.future();
                              co_await std::move(waiting);
                            }});
    // Overwrites the cached account with one that has no e-mail address.
    if (!accountEmail)
      cache("u1", Account("u1", "Ana", std::nullopt, false, false, {"a"}), entity("u1"));
    runTask(store->_initFromCache());
    store->completeUser();
    store->completeAccount();
    store->completeEntities();
    runTask(StatService::init(auth, {.analytics = events}));
    AncestorLookup::provide(&window, &opener);
  }
  // Both are set for the whole process. Left in place, the provider would point the next test to a
  // temporary directory that no longer exists.
  ~TimezonePageTest() override {
    StatService::dispose();
    LocalTimezone::setProvider(nullptr);
  }

  std::string zonePath(const char* relative) const {
    return (dir.path() + "/zone-root/" + relative).toStdString();
  }
  // The zone the device reports; none makes reading it fail.
  void setDeviceZone(std::optional<std::string> zone) {
    QFile file(QString::fromStdString(zonePath("etc/timezone")));
    if (!zone) {
      file.remove();
      return;
    }
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is written out and closed when the QFile goes out of scope on return, so the next
    // lookup sees the whole line.
    file.write(QByteArray::fromStdString(*zone + "\n"));
  }

  SettingsPageServices pageServices() {
    SettingsPageServices s = services();
    s.deviceInfo = [this]() -> QCoro::Task<nlohmann::ordered_json> {
      // Thrown inside a coroutine, so the exception reaches whoever awaits the task and not the
      // caller that starts it.
      if (deviceInfoFails) throw std::runtime_error("no device");
      // The null id is there on purpose: the mail has to cope with it and shows it as the text
      // "null".
      co_return nlohmann::ordered_json{{"os", "linux"}, {"id", nullptr}, {"name", "desk"}};
    };
    // Reads the field at the time of the call, so a test may set authEmail after the page is open.
    s.signedInEmail = [this] { return authEmail; };
    return s;
  }
  TimezoneSettingsPage* open() {
    return show(new TimezoneSettingsPage(*settingsBox, pageServices()));
  }
  void tapAutoDetect(TimezoneSettingsPage* page) {
    page->autoDetectTile()->tap();
    settle();
  }
  // The description is the last label of the row. A row with a single label has no description and
  // gives an empty text.
  QString rowDescription(TimezoneSettingsPage* page) const {
    const auto labels = page->autoDetectTile()->tile()->findChildren<QLabel*>();
    return labels.size() > 1 ? labels.back()->text() : QString();
  }
  // The body of the one mail the page opened.
  QString mailBody() const {
    // A function that returns a value cannot use ASSERT, so the empty list is caught separately
    // before back() is called.
    EXPECT_EQ(opened.size(), 1u);
    if (opened.empty()) return {};
    return QUrlQuery(opened.back()).queryItemValue("body", QUrl::FullyDecoded);
  }

  std::shared_ptr<TimezoneEventLog> events = std::make_shared<TimezoneEventLog>();
  std::vector<QUrl> opened;
  UrlOpener opener{[this](const QUrl& url) {
    opened.push_back(url);
    return true;
  }};
  // Has to be set before the tap, as the hook looks at it once when it starts.
  bool holdRefresh = false;
  Completer<void> refreshGate;
  int changesRun = 0;
  bool deviceInfoFails = false;
  std::optional<std::string> authEmail;
};

// Gives TEST_F a fixture it can build without arguments.
class TimezonePageWithoutAccountEmailTest : public TimezonePageTest {
 protected:
  TimezonePageWithoutAccountEmailTest() : TimezonePageTest(false) {}
};

TEST_F(TimezonePageTest, FollowsTheStateTableForEachDeviceZone) {
  const QString standard =
      "Use this device's time zone and update it automatically when it "
      "changes.";
  const QString unavailable =
      "The device time zone is unavailable. Your saved time zone will be used until it can be "
      "detected.";
  struct Case {
    std::optional<std::string> deviceZone;
    QString field;
    QString description;
    bool card;
    QString systemValue;  // empty: no "System returned" line
  };
  // A usable zone goes into the field. A name that is read but unusable leaves the saved
  // Europe/Paris there and is quoted on the card. A failed lookup has no name to quote, so its
  // card lacks that line.
  const Case cases[] = {
      {"Asia/Tokyo", "Asia/Tokyo", standard, false, {}},
      {"Mars/Olympus", "Europe/Paris", unavailable, true, "System returned: Mars/Olympus"},
      {std::nullopt, "Europe/Paris", unavailable, true, {}},
  };
  TimezoneSettingsPage* page = open();
  ASSERT_TRUE(page->locationField()->isEnabled());
  EXPECT_EQ(page->locationField()->lineEdit()->text(), "Europe/Paris");
  EXPECT_EQ(rowDescription(page), standard);
  // Each round ends with Auto Detect off and the saved zone back, so the cases start from the same
  // state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceZone.value_or("lookup failure"));
    setDeviceZone(c.deviceZone);
    tapAutoDetect(page);
    EXPECT_TRUE(page->autoDetectTile()->params().value);
    EXPECT_FALSE(page->locationField()->params().enabled);
    EXPECT_EQ(page->locationField()->lineEdit()->text(), c.field);
    EXPECT_EQ(rowDescription(page), c.description);
    // Has to stop the test on a mismatch, because the card is dereferenced next.
    ASSERT_EQ(page->errorCard() != nullptr, c.card);
    if (c.card) {
      QLabel* value = page->errorCard()->systemValueLabel();
      // A missing label is compared as an empty text, which is how the table marks a card without
      // the line.
      EXPECT_EQ(value ? value->text() : QString(), c.systemValue);
      if (!c.systemValue.isEmpty())
        test::saveScreenshot(window.grab().toImage(), "timezone_settings_error");
    }

    // Off: the card and the unavailable description go at once, the saved zone is back.
    tapAutoDetect(page);
    EXPECT_FALSE(page->autoDetectTile()->params().value);
    EXPECT_TRUE(page->locationField()->params().enabled);
    EXPECT_EQ(page->locationField()->lineEdit()->text(), "Europe/Paris");
    EXPECT_EQ(page->errorCard(), nullptr);
    EXPECT_EQ(rowDescription(page), standard);
  }
  test::saveScreenshot(window.grab().toImage(), "timezone_settings_off");
}

TEST_F(TimezonePageTest, ALaterFailureKeepsTheDetectedZoneAndShowsTheCard) {
  setDeviceZone("Asia/Tokyo");
  TimezoneSettingsPage* page = open();
  tapAutoDetect(page);
  // The device zone turns unusable while the page is open.
  const QString standard = rowDescription(page);
  // The device zone turns unusable and is read again.
  setDeviceZone("Mars/Olympus");
  // Auto Detect is already on; setting it again makes the store read the device zone anew.
  runTask(store->setUseSystemTimezone(true));
  settle();
  // The zone detected last stays, not the saved Europe/Paris. The description stays as well,
  // unlike after a first detection that fails.
  EXPECT_EQ(page->locationField()->lineEdit()->text(), "Asia/Tokyo");
  ASSERT_NE(page->errorCard(), nullptr);
  EXPECT_EQ(rowDescription(page), standard);
}

TEST_F(TimezonePageTest, ADoubleTapStartsOneChange) {
  setDeviceZone("Asia/Tokyo");
  holdRefresh = true;
  TimezoneSettingsPage* page = open();
  tapAutoDetect(page);
  // The first change is still held at the gate, so this tap has to be ignored and the hook runs
  // once.
  tapAutoDetect(page);
  EXPECT_EQ(changesRun, 1);
  EXPECT_TRUE(page->busy());
  // Without a callback the tile cannot start another change while the page is busy.
  EXPECT_FALSE(page->autoDetectTile()->params().onChanged);
  // Drawn with its current value meanwhile.
  EXPECT_TRUE(page->autoDetectTile()->params().value);

  refreshGate.complete();
  settle();
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(page->autoDetectTile()->params().onChanged);
  EXPECT_TRUE(store->useSystemTimezone());
}

TEST_F(TimezonePageTest, ClosingDuringAChangeLetsItFinishQuietly) {
  setDeviceZone("Asia/Tokyo");
  holdRefresh = true;
  TimezoneSettingsPage* page = open();
  tapAutoDetect(page);
  // The change is suspended at the gate at this point. When it resumes it must not touch the
  // deleted page, yet the store still has to take the new value.
  delete page;
  refreshGate.complete();
  settle();
  EXPECT_TRUE(store->useSystemTimezone());
}

TEST_F(TimezonePageTest, APickMovesTheUserAndCountsTheChange) {
  TimezoneSettingsPage* page = open();
  // The callback is copied and called directly, in place of a choice made in the field's selector.
  const auto pick = page->locationField()->params().onChanged;
  pick(nullptr);  // an empty choice is ignored
  pick(std::make_shared<TimezoneModel>("Asia/Tokyo"));
  settle();
  ASSERT_TRUE(store->user());
  EXPECT_EQ(store->user()->userLocation()->name(), "Asia/Tokyo");
  EXPECT_EQ(page->locationField()->lineEdit()->text(), "Asia/Tokyo");
  // Two calls were made, but the empty one must not be counted. The screen view was logged once,
  // when the page opened.
  EXPECT_EQ(std::ranges::count(events->names, "timezone_changed"), 1);
  EXPECT_EQ(std::ranges::count(events->names, "screen_view"), 1);
}

TEST_F(TimezonePageTest, TheReportButtonMailsTheUnusableValue) {
  setDeviceZone("Mars/Olympus");
  TimezoneSettingsPage* page = open();
  tapAutoDetect(page);
  ASSERT_NE(page->errorCard(), nullptr);
  page->errorCard()->reportButton()->simulateTap();
  settle();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].scheme(), "mailto");
  EXPECT_EQ(opened[0].path(), "support@example.com");
  EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("subject", QUrl::FullyDecoded),
            "Meridale automatic timezone issue");
  // Version and build are joined by a plus. The zone was read without an error, so the error line
  // falls back to its standard sentence and the stack trace to "Unavailable".
  EXPECT_EQ(mailBody(),
            "Please describe what happened:\n\n\n\nSystem timezone value: Mars/Olympus\n"
            "User email: ana@example.com\nUser ID: u1\nApp version: 1.2.3+45\n"
            "Error: The returned timezone cannot be used.\nStack trace:\nUnavailable\n\n"
            "Device info:\n{\n  \"os\": \"linux\",\n  \"id\": \"null\",\n  \"name\": \"desk\"\n}");
}

TEST_F(TimezonePageTest, WithoutASupportAddressTheCardHasNoReportButton) {
  setDeviceZone("Mars/Olympus");
  SettingsPageServices noSupport = pageServices();
  noSupport.supportEmail.clear();
  auto* page = show(new TimezoneSettingsPage(*settingsBox, noSupport));
  tapAutoDetect(page);
  ASSERT_NE(page->errorCard(), nullptr);
  EXPECT_EQ(page->errorCard()->reportButton(), nullptr);
  // The card itself stays useful: it still quotes the value the system returned.
  EXPECT_NE(page->errorCard()->systemValueLabel(), nullptr);
}

TEST_F(TimezonePageTest, AFailedLookupAndFailingSourcesStillGiveAFullMail) {
  setDeviceZone(std::nullopt);
  deviceInfoFails = true;
  TimezoneSettingsPage* page = open();
  tapAutoDetect(page);
  ASSERT_TRUE(store->autoDetectedTimezoneFailure());
  // Copied out of the store, so the report works on the failure as it was at this point.
  const DeviceTimezoneFailure failure = *store->autoDetectedTimezoneFailure();
  SettingsPageServices failing = pageServices();
  // The co_return after the throw is not reached, but it makes the lambda a coroutine, so the
  // exception appears when the task is awaited.
  failing.packageInfo = []() -> QCoro::Task<PackageInfo> {
    throw std::runtime_error("no package");
    co_return PackageInfo{};
  };
  auto* other = show(new TimezoneSettingsPage(*settingsBox, failing));
  // Called directly, so that the one mail in the list comes from the second page with both of its
  // sources failing.
  runTask(other->reportTimezoneIssue(failure));
  const QString body = mailBody();
  EXPECT_TRUE(body.contains("System timezone value: Unavailable\n"));
  // A failed lookup brings its own error text, which has to replace the standard sentence. It
  // brings a stack trace too.
  EXPECT_TRUE(body.contains("\nError: " + QString::fromStdString(*failure.errorText) + "\n"));
  EXPECT_FALSE(body.contains("\nError: The returned timezone cannot be used."));
  EXPECT_FALSE(body.contains("Stack trace:\nUnavailable"));
  EXPECT_TRUE(body.contains("\nApp version: Unavailable: no package\n"));
  EXPECT_TRUE(body.contains("\n\nDevice info:\nUnable to retrieve device info: no device\n#"));
}

TEST_F(TimezonePageWithoutAccountEmailTest, TheMailEmailComesFromTheSignIn) {
  TimezoneSettingsPage* page = open();
  // Set after the page is open: the address has to be fetched when the report is written. The
  // account has none, so the sign-in is the only source.
  authEmail = "signed@example.com";
  runTask(page->reportTimezoneIssue({.systemValue = "Mars/Olympus"}));
  EXPECT_TRUE(mailBody().contains("\nUser email: signed@example.com\nUser ID: u1\n"));
}

TEST(TimezoneIssueMailTest, EncodesLikeAUriComponent) {
  // The body holds the characters that would break the link. A space becomes %20 and not a plus, &
  // becomes %26 so that it does not start a new parameter, and the two UTF-8 bytes of the accented
  // letter are encoded one by one. The marks at the end stay as they are.
  const QUrl url = buildTimezoneIssueMailtoUri("a b\nc&d+e\xC3\xA9!*'()~", "help@example.com");
  EXPECT_EQ(url.toEncoded(),
            "mailto:help@example.com?subject=Meridale%20automatic%20timezone%20issue"
            "&body=a%20b%0Ac%26d%2Be%C3%A9!*'()~");
}

TEST(TimezoneIssueMailTest, MissingPartsReadUnavailable) {
  // The failure is empty and the user's details are not given, so those lines read "Unavailable",
  // while the error line has a sentence of its own. The device info goes in as ready text.
  const QString body = composeTimezoneIssueBody({}, {.appVersion = "1+2", .deviceInfo = "{}"});
  EXPECT_EQ(body,
            "Please describe what happened:\n\n\n\nSystem timezone value: Unavailable\n"
            "User email: Unavailable\nUser ID: Unavailable\nApp version: 1+2\n"
            "Error: The returned timezone cannot be used.\nStack trace:\nUnavailable\n\n"
            "Device info:\n{}");
}

}  // namespace
}  // namespace meridale::settings_test
