/*
 * Tests the start-up wiring from end to end: errors go in through VellLogger, the delegate, a
 * detached task or std::terminate, and the tests read back the JSON files that the embedded
 * service writes. The fixture sets up the hooks, the service and the logger's delegate before each
 * test and clears the observer, service and delegate afterwards, because these are process-wide.
 * Tests that need another service call startCrashReporting() again, which replaces the current
 * one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/services/crash_reporting/crash_reporting_delegate.h"
#include "app/services/crash_reporting/crash_reporting_setup.h"
#include "app/services/crash_reporting/distribution_channel.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/unhandled_error.h"
#include "platform/crash_reporting/embedded_crash_reporting.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

// Crash reporting as start-up leaves it, writing into a folder of its own.
class CrashReportingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock steps by one at each reading, 1001 first, so no two readings share a timestamp.
    m_service = std::make_shared<EmbeddedCrashReporting>(EmbeddedCrashReporting::Options{
        .folder = m_dir.path(), .nowMs = [this] { return ++m_clock; }});
    installErrorHooks();
    startCrashReporting(crashReportingOptions({"meridale", "1.2.3", "45", std::nullopt}),
                        m_service);
  }
  // The terminate handler stays installed; the next installErrorHooks() call finds it already
  // there and keeps the earlier handler it has stored.
  void TearDown() override {
    setUnhandledErrorObserver({});
    CrashReporting::install(nullptr);
    VellLogger::setCrashReportingDelegate(nullptr);
  }

  // Reads the files in name order. A test below takes reports().back() as the newest, so it relies
  // on file names that sort in the order of writing.
  std::vector<Json> reports() const {
    std::vector<Json> out;
    const QDir dir(m_dir.path());
    for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      file.open(QIODevice::ReadOnly);
      out.push_back(Json::parse(file.readAll().toStdString()));
    }
    return out;
  }

  test::LogCapture m_log;  // before the delegate: its reset would drop it
  QTemporaryDir m_dir;
  qint64 m_clock = 1000;
  std::shared_ptr<EmbeddedCrashReporting> m_service;
};

TEST_F(CrashReportingTest, OptionsNameTheReleaseAndKeepPersonalDataOut) {
  const CrashReportingOptions options = crashReportingOptions({"meridale", "1.2.3", "45", {}});
  EXPECT_EQ(options.release, "meridale@1.2.3+45");
  EXPECT_EQ(options.distribution, "45");
  EXPECT_EQ(options.environment, "firebase");
  EXPECT_FALSE(options.sendDefaultPii);
  EXPECT_EQ(options.replaySessionSampleRate, 0.0);
  EXPECT_EQ(options.replayOnErrorSampleRate, 0.0);
}

TEST_F(CrashReportingTest, LoggedEntriesReachTheServiceAsTheirLevelSays) {
  struct Case {
    const char* name;
    std::function<void()> log;
    size_t reports;      // reports written by this entry
    const char* level;   // of that report
    const char* value;   // its exception text
    const char* reason;  // its "vell_logger" context
    size_t breadcrumbs;  // on a report made right after
  };
  // A warning leaves only a breadcrumb and an error only a report. With an error object the
  // exception text comes from the object ("disk") and the message becomes the reason; without one
  // the message serves as both.
  const std::vector<Case> cases = {
      {"warning", [] { VellLogger::warning("careful"); }, 0, "", "", "", 1},
      {"error without object", [] { VellLogger::error("it broke"); }, 1, "error", "it broke",
       "it broke", 0},
      {"error with object",
       [] { VellLogger::error("saving failed", {.error = LogError(std::runtime_error("disk"))}); },
       1, "error", "disk", "saving failed", 0},
      {"skipped", [] { VellLogger::error("quiet", {.skipCrashReporting = true}); }, 0, "", "", "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service and folder for each case, so files and breadcrumbs of earlier cases don't
    // count.
    auto service = std::make_shared<EmbeddedCrashReporting>(
        EmbeddedCrashReporting::Options{.folder = m_dir.path() + "/" + c.name});
    startCrashReporting({}, service);
    c.log();
    const QDir dir(service->folder());
    const QStringList written = dir.entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(static_cast<size_t>(written.size()), c.reports);
    if (c.reports) {
      QFile file(dir.filePath(written[0]));
      file.open(QIODevice::ReadOnly);
      const Json report = Json::parse(file.readAll().toStdString());
      EXPECT_EQ(report["level"], c.level);
      EXPECT_EQ(report["exception"]["values"][0]["value"], c.value);
      EXPECT_EQ(report["contexts"]["vell_logger"]["reason"], c.reason);
    }
    // Breadcrumbs are read from a report, so a probe report brings them out. It is captured after
    // the count above; in the error cases the folder then holds two files, and the last by name is
    // taken as the probe.
    service->captureException({.type = "probe"});
    QFile probe(dir.filePath(dir.entryList({"*.json"}, QDir::Files, QDir::Name).last()));
    probe.open(QIODevice::ReadOnly);
    const Json trail = Json::parse(probe.readAll().toStdString())["breadcrumbs"];
    ASSERT_EQ(trail.size(), c.breadcrumbs);
    if (c.breadcrumbs) {
      EXPECT_EQ(trail[0]["message"], "careful");
      EXPECT_EQ(trail[0]["category"], "vell_logger");
      EXPECT_EQ(trail[0]["level"], "warning");
    }
  }
}

TEST_F(CrashReportingTest, AFatalEntryReportsLevelFatal) {
  SentryCrashReporting delegate(m_service);
  // The coroutine runs to its end on the call itself, so the report exists without awaiting the
  // task.
  auto task = delegate.recordError(LogError("gone"), std::nullopt, true, "gone");
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0]["level"], "fatal");
}

class ThrowingService : public EmbeddedCrashReporting {
 public:
  std::string captureException(const CapturedException&, const CaptureScope&) override {
    throw std::runtime_error("service down");
  }
  void addBreadcrumb(Breadcrumb) override { throw std::runtime_error("service down"); }
};

TEST_F(CrashReportingTest, AThrowingServiceNeverReachesTheLoggingCaller) {
  auto service = std::make_shared<ThrowingService>();
  startCrashReporting({}, service);
  // The service throws inside the delegate's coroutines, which keep the exception in the returned
  // task instead of throwing it at their caller.
  EXPECT_NO_THROW(VellLogger::error("boom"));
  EXPECT_NO_THROW(VellLogger::warning("careful"));
  EXPECT_EQ(m_log.messages(), (QStringList{"boom", "careful"}));
}

TEST_F(CrashReportingTest, ReportsCarryTheUidNeverTheEmail) {
  setCrashUser(AuthUser{.uid = "uid-7", .email = "ada@example.org", .displayName = "Ada"});
  VellLogger::warning("signed in as uid-7");
  VellLogger::error("failed");
  startDetached([]() -> QCoro::Task<> {
    throw std::runtime_error("later");
    // Never reached, but it makes the lambda a coroutine, so the exception ends up in the task and
    // does not escape from the call.
    co_return;
  }());
  const std::vector<Json> written = reports();
  // The warning adds no file; the logged error and the failed task add one each.
  ASSERT_EQ(written.size(), 2u);
  for (const Json& report : written) {
    EXPECT_EQ(report["user"], Json::parse(R"({"id":"uid-7"})"));
    EXPECT_EQ(report.dump().find("ada@example.org"), std::string::npos);
    EXPECT_EQ(report.dump().find("Ada"), std::string::npos);
  }
  setCrashUser(std::nullopt);
  VellLogger::error("signed out");
  EXPECT_FALSE(reports().back().contains("user"));
}

TEST_F(CrashReportingTest, AFailedDetachedTaskGivesOneLogLineAndOneReport) {
  startDetached([]() -> QCoro::Task<int> {
    throw std::out_of_range("no such card");
    co_return 0;
  }());
  ASSERT_EQ(m_log.entries.size(), 1u);
  EXPECT_EQ(m_log.entries[0].message, "Unhandled async error");
  const std::vector<Json> written = reports();
  // A second report would mean that the log line had been sent to the service as well as the error
  // itself.
  ASSERT_EQ(written.size(), 1u);
  const Json& exception = written[0]["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::out_of_range");
  EXPECT_EQ(exception["value"], "no such card");
  EXPECT_EQ(exception["mechanism"]["handled"], true);
}

TEST_F(CrashReportingTest, TerminatingWritesALastFatalReport) {
  // The fast style forks without running the test again from the start, so the child writes into
  // this test's folder. The child ends by aborting, which skips the QTemporaryDir destructor, and
  // the file is left for the parent to read.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_DEATH(
      {
        try {
          throw std::runtime_error("nobody caught this");
        } catch (...) {
          // Called inside the catch block, where the exception is still current, so its text is
          // reported and not the fixed "std::terminate called".
          std::terminate();
        }
      },
      "");
  const std::vector<Json> written = reports();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["level"], "fatal");
  const Json& exception = written[0]["exception"]["values"][0];
  EXPECT_EQ(exception["value"], "nobody caught this");
  EXPECT_EQ(exception["mechanism"], Json::parse(R"({"type":"terminate","handled":false})"));
}

TEST(DistributionChannel, NamesAndStores) {
  EXPECT_EQ(toString(DistributionChannel::firebase), "DistributionChannel.firebase");
  EXPECT_EQ(toString(DistributionChannel::microsoftStore), "DistributionChannel.microsoftStore");
  EXPECT_FALSE(isFromStore(distributionChannel));
  for (auto store : {DistributionChannel::appStore, DistributionChannel::playStore,
                     DistributionChannel::microsoftStore})
    EXPECT_TRUE(isFromStore(store)) << toString(store);
}

}  // namespace
}  // namespace meridale
