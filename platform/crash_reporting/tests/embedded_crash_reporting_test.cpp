/*
 * Runs the service against a temporary folder and checks the JSON files it leaves there. Most
 * tests get a started service from the fixture, act on it, then read the newest report back from
 * disk. The rest cover a service that was not started, a folder that cannot be created and a disk
 * that is full.
 */
#include "platform/crash_reporting/embedded_crash_reporting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/full_disk.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

// Member order matters: the service is declared last and so destroyed first, before the clock its
// lambda reads through this and before the folder it writes to.
class EmbeddedCrashReportingTest : public ::testing::Test {
 protected:
  EmbeddedCrashReporting& make() {
    // The clock moves on by 1 ms at each reading, so no two reports share a time and their file
    // names sort in the order of capture. With equal times the random identifier would decide the
    // order.
    m_service = std::make_unique<EmbeddedCrashReporting>(EmbeddedCrashReporting::Options{
        .folder = m_dir.path() + "/reports", .nowMs = [this] { return ++m_clock; }});
    m_service->start({.release = "meridale@1.2.3+45", .distribution = "45"});
    return *m_service;
  }

  QStringList files() const {
    return QDir(m_dir.path() + "/reports").entryList({"*.json"}, QDir::Files, QDir::Name);
  }

  Json report(const QString& name) const {
    QFile file(m_dir.path() + "/reports/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return Json::parse(file.readAll().toStdString());
  }

  // Needs at least one report, since last() on an empty list is not allowed. The newest is last
  // because of the rising clock.
  Json lastReport() const { return report(files().last()); }

  QTemporaryDir m_dir;
  qint64 m_clock = 1'700'000'000'000;
  std::unique_ptr<EmbeddedCrashReporting> m_service;
};

TEST_F(EmbeddedCrashReportingTest, NothingIsRecordedBeforeStart) {
  // Built directly instead of through make(), which would call start.
  EmbeddedCrashReporting service({.folder = m_dir.path() + "/reports"});
  service.addBreadcrumb({.message = "early"});
  EXPECT_EQ(service.captureException({.type = "E", .value = "boom"}), "");
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(EmbeddedCrashReportingTest, ReportCarriesExceptionScopeUserAndTrail) {
  auto& service = make();
  service.setUser(CrashUser{"uid-1"});
  // Time 0 is the epoch itself, which makes the expected text below a fixed string.
  service.addBreadcrumb({.message = "hello",
                         .category = "vell_logger",
                         .level = CrashLevel::warning,
                         .timestampMs = 0});
  const std::string id = service.captureException(
      {.type = "std::runtime_error", .value = "boom", .stackTrace = StackTrace::current()},
      {.level = CrashLevel::fatal, .contexts = {{"vell_logger", {{"reason", "why"}}}}});

  ASSERT_EQ(files().size(), 1);
  const Json r = lastReport();
  EXPECT_EQ(r["event_id"], id);
  EXPECT_EQ(r["level"], "fatal");
  EXPECT_EQ(r["release"], "meridale@1.2.3+45");
  EXPECT_EQ(r["dist"], "45");
  const Json& exception = r["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::runtime_error");
  EXPECT_EQ(exception["value"], "boom");
  EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
  EXPECT_EQ(r["contexts"], Json::parse(R"({"vell_logger":{"reason":"why"}})"));
  EXPECT_EQ(r["user"], Json::parse(R"({"id":"uid-1"})"));
  EXPECT_EQ(r["breadcrumbs"][0]["message"], "hello");
  EXPECT_EQ(r["breadcrumbs"][0]["timestamp"], "1970-01-01T00:00:00.000Z");

  // Signing out must remove both the user and the trail, and the capture without a scope must fall
  // back to the level "error".
  service.setUser(std::nullopt);
  service.captureException({.type = "E", .value = "second"});
  EXPECT_FALSE(lastReport().contains("user"));
  EXPECT_EQ(lastReport()["level"], "error");
  // The signed-out user's trail went with them.
  EXPECT_EQ(lastReport()["breadcrumbs"], Json::array());
}

TEST_F(EmbeddedCrashReportingTest, TheTrailBeforeTheFirstSignInStays) {
  auto& service = make();
  service.addBreadcrumb({.message = "started"});
  service.setUser(CrashUser{"uid-1"});
  // Setting the same id a second time is not a change of user, so the trail must survive it.
  service.setUser(CrashUser{"uid-1"});
  service.captureException({.type = "E", .value = "boom"});
  ASSERT_EQ(lastReport()["breadcrumbs"].size(), 1u);
  EXPECT_EQ(lastReport()["breadcrumbs"][0]["message"], "started");
}

TEST_F(EmbeddedCrashReportingTest, KeepsTheLastHundredBreadcrumbsAndFiftyReports) {
  auto& service = make();
  // Messages 0 to 129 are 130 entries; the limit of 100 drops the first 30, leaving 30 to 129.
  for (int i = 0; i < 130; ++i) service.addBreadcrumb({.message = std::to_string(i)});
  service.captureException({.type = "E", .value = "first"});
  const Json trail = lastReport()["breadcrumbs"];
  ASSERT_EQ(trail.size(), 100u);
  EXPECT_EQ(trail.front()["message"], "30");
  EXPECT_EQ(trail.back()["message"], "129");

  // Together with "first" this makes 53 reports. The three oldest, "first", "0" and "1", are
  // pruned, so the kept ones run from "2" to "51".
  for (int i = 0; i < 52; ++i) service.captureException({.type = "E", .value = std::to_string(i)});
  const QStringList kept = files();
  ASSERT_EQ(kept.size(), 50);
  EXPECT_EQ(report(kept.first())["exception"]["values"][0]["value"], "2");
  EXPECT_EQ(report(kept.last())["exception"]["values"][0]["value"], "51");
}

TEST_F(EmbeddedCrashReportingTest, UnwritableFolderRecordsNothingAndDoesNotThrow) {
  QFile blocker(m_dir.path() + "/reports");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  // The constructor and start do not touch the folder, so the blocking file is first met inside
  // the capture, where creating the folder fails.
  EXPECT_EQ(make().captureException({.type = "E", .value = "lost"}), "");
}

// A full disk must not leave an empty report that pushes out a real one.
TEST_F(EmbeddedCrashReportingTest, AReportThatCannotBeWrittenIsNotKept) {
  auto& service = make();
  // Fills the folder exactly to the limit, so that one more kept file would show up as the loss of
  // the oldest.
  for (int i = 0; i < EmbeddedCrashReporting::kMaxReports; ++i)
    service.captureException({.type = "E", .value = std::to_string(i)});
  const QStringList before = files();

  std::string id;
  {
    // The block confines the full disk to this one capture; the folder is compared after it ends.
    test::FullDisk full;
    id = service.captureException({.type = "E", .value = "lost"});
  }

  EXPECT_EQ(id, "");
  EXPECT_EQ(files(), before);
}

TEST_F(EmbeddedCrashReportingTest, NavigationBecomesABreadcrumb) {
  auto& service = make();
  service.recordNavigation("/home", "/settings");
  service.captureException({.type = "E", .value = "x"});
  EXPECT_EQ(lastReport()["breadcrumbs"][0]["category"], "navigation");
  // The order of keys counts here, because ordered_json compares them as stored: "from" before
  // "to".
  EXPECT_EQ(lastReport()["breadcrumbs"][0]["data"],
            Json::parse(R"({"from":"/home","to":"/settings"})"));
}

}  // namespace
}  // namespace meridale
