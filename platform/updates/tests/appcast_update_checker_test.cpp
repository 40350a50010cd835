/*
 * Runs the checker against a local HTTP server and compares the events it emits with the expected
 * ones. The fixture's check() serves one canned response, starts a check and turns its events into
 * short strings. Two further tests build their own checker, one for the size limit and one for the
 * feed address rules and the schedule.
 */
#include "platform/updates/appcast_update_checker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/support/loopback_http_server.h"

namespace meridale {
namespace {

QByteArray feedOf(const QByteArray& items) {
  return R"(<?xml version="1.0" encoding="utf-8"?><rss version="2.0"><channel><title>Meridale</title>)" +
         items + "</channel></rss>";
}

// The version is inserted as it stands, so a test can also pass text that is no version.
QByteArray item(const QByteArray& version) {
  return "<item><title>Meridale " + version + "</title><version>" + version +
         "</version><link>https://meridale.example/download</link></item>";
}

class AppcastUpdateCheckerTest : public ::testing::Test {
 protected:
  // The events of one check: type, the item's version when there is one, and whether the user
  // asked.
  QStringList check(const QByteArray& response, bool inBackground = true) {
    server.response = response;
    checker.setFeedUrl(QUrl(server.origin() + "/appcast.xml"));
    QSignalSpy events(&checker, &UpdateChecker::updateEvent);
    checker.checkForUpdates(inBackground);
    // A check that gets as far as the network emits two events, "checking-for-update" and its
    // outcome, so the second one marks the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }, 5000));
    QStringList seen;
    for (const auto& arguments : events) {
      const auto event = arguments.at(0).value<UpdateEvent>();
      QString line = QString::fromStdString(event.type);
      if (event.data.contains("appcastItem"))
        line += " " + QString::fromStdString(event.data["appcastItem"]["versionString"]);
      if (!arguments.at(1).toBool()) line += " (background)";
      seen << line;
    }
    return seen;
  }

  test::LoopbackServer server;
  AppcastUpdateChecker checker{{.currentVersion = "1.2.0"}};
};

TEST_F(AppcastUpdateCheckerTest, TellsWhetherTheFeedOffersANewerVersion) {
  using LS = test::LoopbackServer;
  // The highest version stands in the middle, so taking the first or last item would fail.
  // 1.3.0-beta wins over 1.2.5 because the minor number decides before the pre-release counts.
  EXPECT_EQ(check(LS::answer(200, "OK", "application/xml",
                             feedOf(item("1.1.0") + item("1.3.0-beta") + item("1.2.5"))),
                  false),
            QStringList({"checking-for-update", "update-available 1.3.0-beta"}));
  // The build part is ignored in the comparison with 1.2.0, yet the event still carries the
  // version as the feed wrote it.
  EXPECT_EQ(check(LS::answer(200, "OK", "application/xml", feedOf(item("1.2.0+9")))),
            QStringList(
                {"checking-for-update (background)", "update-not-available 1.2.0+9 (background)"}));
  // The document breaks off inside an item, so no version is found and the feed counts as
  // unreadable.
  EXPECT_EQ(check(LS::answer(200, "OK", "application/xml", "<rss><channel><item>")),
            QStringList({"checking-for-update (background)", "error (background)"}));
  // The XML is well formed here, but "next" does not parse as a version, and that exception
  // becomes the error event.
  EXPECT_EQ(check(LS::answer(200, "OK", "application/xml", feedOf(item("next")))),
            QStringList({"checking-for-update (background)", "error (background)"}));
  EXPECT_EQ(check(LS::answer(404, "Not Found", "text/plain", "gone")),
            QStringList({"checking-for-update (background)", "error (background)"}));
  // The feed's own address is the only one asked for.
  ASSERT_EQ(server.requests.size(), 5u);
  for (const auto& request : server.requests)
    EXPECT_EQ(request.requestLine, "GET /appcast.xml HTTP/1.1");
}

TEST(AppcastUpdateCheckerLimitTest, RefusesAnOversizedFeed) {
  test::LoopbackServer server;
  // The feed is valid and offers a newer version, so only its size can cause the error: the 4000
  // spaces alone exceed the limit of 1000 bytes.
  server.response = test::LoopbackServer::answer(200, "OK", "application/xml",
                                                 feedOf(item("9.0.0") + QByteArray(4000, ' ')));
  AppcastUpdateChecker checker({.currentVersion = "1.2.0", .maxBytes = 1000});
  checker.setFeedUrl(QUrl(server.origin() + "/appcast.xml"));
  QSignalSpy events(&checker, &UpdateChecker::updateEvent);
  checker.checkForUpdates(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }, 5000));
  EXPECT_EQ(events[1][0].value<UpdateEvent>().type, "error");
}

TEST(AppcastUpdateCheckerPolicyTest, ChecksNothingWithoutAFeedAndOnlyHttpsOffLoopback) {
  AppcastUpdateChecker checker({.currentVersion = "1.0.0"});
  QSignalSpy events(&checker, &UpdateChecker::updateEvent);
  // Without a feed the check returns before its first event, even when the user asked for it.
  checker.checkForUpdates(false);
  EXPECT_EQ(events.size(), 0);
  checker.setFeedUrl(QUrl("http://meridale.example/appcast.xml"));
  checker.checkForUpdates(false);
  // One event, not two: the address is refused before "checking-for-update" is reported, and no
  // request is made.
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0][0].value<UpdateEvent>().type, "error");

  EXPECT_EQ(checker.scheduledInterval(), std::chrono::seconds(0));
  checker.setScheduledCheckInterval(std::chrono::seconds(3600));
  EXPECT_EQ(checker.scheduledInterval(), std::chrono::seconds(3600));
}

}  // namespace
}  // namespace meridale
