/*
 * Sends log calls and Qt messages into the logger and checks what a capturing printer and a
 * recording crash reporting delegate received. The VellLoggerTest fixture resets the current
 * thread's logger state around each of its tests. Its start() plugs in both sinks and an
 * interceptor that counts entries; it has to call init() first, because init() empties the hook
 * lists. Other test doubles throw, write to stderr or log again from inside a report, for the
 * failure, death and recursion tests. The death tests do without the fixture, as their statements
 * run in a child process and are judged by its stderr.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QLoggingCategory>
#include <QTest>
#include <cstdio>
#include <thread>

#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_logger/vell_logger_mixin.h"
#include "packages/vell_logger/vell_logger_testing.h"

namespace meridale {

// The category name in quotes is what the Qt bridge turns into the logger name of the entry.
Q_LOGGING_CATEGORY(lcBoxStore, "BoxStore")

class AppManager : public VellLoggerMixin<AppManager> {
 public:
  void debugNow() { logDebug("d"); }
  void infoNow() { logInfo("i"); }
  void stopwatchNow() { logStopwatch("s", std::chrono::microseconds(5000)); }
  void warnNow() { logWarning("w"); }
  void failNow() { logError("e", {.skipCrashReporting = true}); }
};

// Gives the mixin no type, so its entries come out under the generic name "dynamic".
class LocationManager : public VellLoggerMixin<> {
 public:
  void infoNow() { logInfo("i"); }
};

namespace {

// Holds what the tests compare from one recordError() call; of the stack trace only its presence
// is kept.
struct RecordedError {
  std::string error;
  bool hasTrace;
  bool fatal;
  std::string reason;
};

// Notes each report down before it fails, so calls can be counted even when the delegate throws.
class RecordingDelegate : public CrashReportingDelegate {
 public:
  // A synchronous failure throws out of the call itself and is caught in fireDelegateSafely(); an
  // asynchronous one sits in the returned task and is caught by the coroutine that awaits it.
  enum class Failure { none, synchronous, asynchronous };
  explicit RecordingDelegate(Failure failure = Failure::none) : m_failure(failure) {}

  QCoro::Task<> log(std::string message) override {
    breadcrumbs.push_back(message);
    return fail();
  }
  QCoro::Task<> recordError(LogError error, std::optional<StackTrace> stackTrace, bool fatal,
                            std::string reason) override {
    errors.push_back({error.text, stackTrace.has_value(), fatal, reason});
    return fail();
  }

  std::vector<std::string> breadcrumbs;
  std::vector<RecordedError> errors;

 private:
  // Has to stay a plain function. With a co_await or co_return in it, the throw would be stored in
  // the task, and the synchronous case would no longer reach the caller as an exception.
  QCoro::Task<> fail() {
    if (m_failure == Failure::synchronous) throw std::runtime_error("delegate down");
    return failLater(m_failure == Failure::asynchronous);
  }
  // With false it finishes at once and needs no event loop. With true it resumes from a timer
  // after the logging call has returned, so the exception can only surface through the task.
  static QCoro::Task<> failLater(bool fail) {
    if (!fail) co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("delegate failed later");
  }

  Failure m_failure;
};

// Appends to a vector it does not own, because the logger owns the printer and may destroy it at
// any reset. The vector must outlive the printer.
class CapturingPrinter : public LogPrinter {
 public:
  explicit CapturingPrinter(std::vector<LogEntry>* entries) : m_entries(entries) {}
  void log(const LogEntry& entry) override { m_entries->push_back(entry); }

 private:
  std::vector<LogEntry>* m_entries;
};

class ThrowingPrinter : public LogPrinter {
 public:
  void log(const LogEntry&) override { throw std::runtime_error("printer down"); }
};

// The reset in TearDown is needed as well: the printer and the counting interceptor point into the
// fixture, and would dangle if they stayed in the thread's state after the test.
class VellLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { VellLoggerTesting::reset(); }
  void TearDown() override { VellLoggerTesting::reset(); }

  // Starts the logger with a capturing printer, a recording delegate and a counter of the
  // entries that reach the pipeline.
  void start(LogMode mode, bool capture = false,
             RecordingDelegate::Failure failure = RecordingDelegate::Failure::none) {
    VellLogger::init(mode, capture);
    VellLoggerTesting::setPrinter(std::make_unique<CapturingPrinter>(&printed));
    delegate = std::make_shared<RecordingDelegate>(failure);
    VellLogger::setCrashReportingDelegate(delegate);
    // Passes the entry on unchanged. Interceptors run after coreLog() has checked for a sink, so a
    // call that is turned away there leaves the count alone.
    VellLoggerTesting::interceptors().push_back([this](const LogEntry& entry) {
      ++built;
      return std::optional<LogEntry>(entry);
    });
  }

  std::vector<LogEntry> printed;
  std::shared_ptr<RecordingDelegate> delegate;
  int built = 0;
};

struct ModeCase {
  const char* call;
  std::function<void()> run;
  // Expected per mode enabled, silent, disabled: printed, breadcrumbs, recorded errors.
  std::array<std::array<int, 3>, 3> expected;
};

// Without a claim on the delegate, silent mode leaves such an entry no sink, so its row is the
// same as the one for disabled.
constexpr std::array<std::array<int, 3>, 3> kPrintOnly = {{{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
// The middle row {0, 1, 0} sets silent apart from disabled: nothing is printed, yet the delegate
// still gets its breadcrumb.
constexpr std::array<std::array<int, 3>, 3> kBreadcrumb = {{{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}};
// An error goes to recordError() alone and leaves no breadcrumb, hence the 0 in the middle column.
constexpr std::array<std::array<int, 3>, 3> kRecorded = {{{1, 0, 1}, {0, 0, 1}, {0, 0, 0}}};

// Qt messages are expected to be print only, even at warning and critical level, because the
// bridge hands them on with reporting off.
TEST_F(VellLoggerTest, WhoGetsWhatByMode) {
  AppManager manager;
  const ModeCase cases[] = {
      {"debug", [] { VellLogger::debug("m"); }, kPrintOnly},
      {"info",
       [] {
         VellLogger::info<AppManager>("m", {.data = {{{"k", 1}}}});
       },
       kPrintOnly},
      {"stopwatch", [] { VellLogger::stopwatch("m", std::chrono::microseconds(3)); }, kPrintOnly},
      {"logDebug", [&] { manager.debugNow(); }, kPrintOnly},
      {"logInfo", [&] { manager.infoNow(); }, kPrintOnly},
      {"logStopwatch", [&] { manager.stopwatchNow(); }, kPrintOnly},
      {"scoped debug", [] { VellLogger::withOptions("t")->debug("m"); }, kPrintOnly},
      {"scoped info", [] { VellLogger::withOptions("t")->info("m"); }, kPrintOnly},
      {"warning", [] { VellLogger::warning("m"); }, kBreadcrumb},
      {"logWarning", [&] { manager.warnNow(); }, kBreadcrumb},
      {"scoped warning", [] { VellLogger::withOptions("t")->warning("m"); }, kBreadcrumb},
      {"error", [] { VellLogger::error("m", {.error = LogError("boom")}); }, kRecorded},
      {"logError", [&] { manager.failNow(); }, kRecorded},
      {"scoped error", [] { VellLogger::withOptions("t")->error("m"); }, kRecorded},
      {"error skipping crash reporting",
       [] { VellLogger::error("m", {.skipCrashReporting = true}); }, kPrintOnly},
      {"Qt warning", [] { qCWarning(lcBoxStore) << "m"; }, kPrintOnly},
      {"Qt critical", [] { qCritical("m"); }, kPrintOnly},
  };
  // Must keep the order of the rows in expected, as m indexes both.
  const LogMode modes[] = {LogMode::enabled, LogMode::silent, LogMode::disabled};
  for (const auto& c : cases) {
    for (int m = 0; m < 3; ++m) {
      SCOPED_TRACE(std::string(c.call) + " in " + toString(modes[m]));
      // SetUp runs once for the whole table, so each combination has to clear the state, the
      // entries and the counter of the one before it.
      VellLoggerTesting::reset();
      printed.clear();
      built = 0;
      start(modes[m]);
      c.run();
      // For a warning in enabled mode this unpacks {1, 1, 0}. The count of built entries must then
      // be 1, not 2, since one entry serves both sinks.
      const auto& [prints, breadcrumbs, errors] = c.expected[m];
      EXPECT_EQ(static_cast<int>(printed.size()), prints);
      EXPECT_EQ(static_cast<int>(delegate->breadcrumbs.size()), breadcrumbs);
      EXPECT_EQ(static_cast<int>(delegate->errors.size()), errors);
      // Nothing is built when no sink takes the entry.
      EXPECT_EQ(built, std::max({prints, breadcrumbs, errors}));
    }
  }
}

// A warning or error gets through silent mode only for the sake of the delegate. With none set,
// hasEligibleSink() turns both away before an entry exists.
TEST_F(VellLoggerTest, SilentWithoutDelegateBuildsNothing) {
  start(LogMode::silent);
  VellLogger::setCrashReportingDelegate(nullptr);
  VellLogger::warning("w");
  VellLogger::error("e");
  EXPECT_EQ(built, 0);
}

// With no error value the logger makes one from the message, so the delegate sees the same text as
// error and as reason. No trace arrives because the call passed none; a captured caller trace
// would go into the LogMessage instead.
TEST_F(VellLoggerTest, ErrorWithoutValueReportsTheMessage) {
  start(LogMode::silent);
  VellLogger::error("Could not save.");
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0].error, "Could not save.");
  EXPECT_EQ(delegate->errors[0].reason, "Could not save.");
  EXPECT_FALSE(delegate->errors[0].fatal);
  EXPECT_FALSE(delegate->errors[0].hasTrace);
}

TEST_F(VellLoggerTest, FailingDelegateOrPrinterDisturbsNothing) {
  for (auto failure :
       {RecordingDelegate::Failure::synchronous, RecordingDelegate::Failure::asynchronous}) {
    VellLoggerTesting::reset();
    printed.clear();
    start(LogMode::enabled, false, failure);
    EXPECT_NO_THROW(VellLogger::warning("w"));
    EXPECT_NO_THROW(VellLogger::error("e"));
    // Lets the asynchronous failures happen.
    QTest::qWait(20);
    // The list was cleared at the start of the round, so the two entries are this round's warning
    // and error.
    EXPECT_EQ(printed.size(), 2u);
  }
  VellLoggerTesting::setPrinter(std::make_unique<ThrowingPrinter>());
  EXPECT_NO_THROW(VellLogger::warning("w"));
  // One breadcrumb is from the asynchronous round and one from the warning just above; start()
  // made a new delegate for that round, so the synchronous one does not count. The throwing
  // printer has cost no report.
  EXPECT_EQ(delegate->breadcrumbs.size(), 2u);
}

// Capture is on, yet only a call without a method gets a caller trace: the first entry has one,
// the second, with the method "load", has none.
TEST_F(VellLoggerTest, EntriesCarryTheCallAndTheLoggerName) {
  start(LogMode::enabled, true);
  VellLogger::info<AppManager>("with trace");
  VellLogger::warning<AppManager>("with method", {.method = "load"});
  LocationManager().infoNow();
  ASSERT_EQ(printed.size(), 3u);
  const LogMessage* first = printed[0].logMessage();
  ASSERT_TRUE(first);
  EXPECT_EQ(printed[0].loggerName, "AppManager");
  EXPECT_EQ(first->type, "AppManager");
  ASSERT_TRUE(first->callerStackTrace);
  EXPECT_FALSE(first->callerStackTrace->empty());
  EXPECT_EQ(printed[1].level, LogLevel::warning);
  EXPECT_EQ(printed[1].logMessage()->method, "load");
  EXPECT_FALSE(printed[1].logMessage()->callerStackTrace);
  EXPECT_TRUE(printed[1].logMessage()->reportToCrashReporting);
  EXPECT_EQ(printed[2].loggerName, "dynamic");
}

// 1999 / 1000 is 1 in integer division, so a logger that rounded to 2ms would fail here.
TEST_F(VellLoggerTest, StopwatchTruncatesToWholeMilliseconds) {
  start(LogMode::enabled);
  VellLogger::stopwatch("Initialized tz database.", std::chrono::microseconds(1999));
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].message, "Initialized tz database. (1ms)");
  EXPECT_EQ(printed[0].level, LogLevel::info);
  EXPECT_FALSE(printed[0].logMessage()->method);
}

// The cache key is made from type name and tag, so the same tag under AppManager gives another
// logger. Comparing the shared pointers checks for the same object, not for equal content.
TEST_F(VellLoggerTest, ScopedLoggersAreCachedPerTypeAndTag) {
  start(LogMode::enabled);
  const auto scoped = VellLogger::withOptions("releaseAuthSession");
  EXPECT_EQ(scoped, VellLogger::withOptions("releaseAuthSession"));
  EXPECT_NE(scoped, VellLogger::withOptions<AppManager>("releaseAuthSession"));
  scoped->info("Released.", nlohmann::ordered_json{{"user", "u1"}});
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].message, "[releaseAuthSession] Released.");
  EXPECT_EQ(printed[0].scopeTag, "releaseAuthSession");
  const LogMessage* message = printed[0].logMessage();
  EXPECT_EQ(message->data, (nlohmann::ordered_json{{"user", "u1"}}));
  EXPECT_FALSE(message->context);
  EXPECT_FALSE(message->reportToCrashReporting);
}

// Entries from Qt carry no LogMessage, hence the monostate. A plain qDebug() arrives under Qt's
// "default" category, which the bridge replaces with "dynamic".
TEST_F(VellLoggerTest, QtRecordsBecomeEntriesUnderTheirCategory) {
  start(LogMode::enabled);
  qCWarning(lcBoxStore).noquote() << "Recovering corrupted box.";
  qDebug("plain");
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].loggerName, "BoxStore");
  EXPECT_EQ(printed[0].level, LogLevel::warning);
  EXPECT_EQ(printed[0].message, "Recovering corrupted box.");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(printed[0].object));
  EXPECT_EQ(printed[1].loggerName, "dynamic");
  EXPECT_EQ(printed[1].level, LogLevel::debug);
  EXPECT_TRUE(delegate->breadcrumbs.empty());
}

// There is no start() here: after SetUp the state is uninitialised, so the first info() runs
// init() itself and prints through the printer that init() picks.
TEST_F(VellLoggerTest, FirstLogInitialisesWithDefaults) {
  testing::internal::CaptureStdout();
  VellLogger::info("before init");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("before init"), std::string::npos);
  EXPECT_EQ(VellLogger::mode(), LogMode::enabled);
  EXPECT_TRUE(VellLoggerTesting::captureStackTrace());
}

// A repeated init() takes over mode and capture and empties the hooks, but returns before it
// subscribes again, so the count stays 1.
TEST_F(VellLoggerTest, SecondInitKeepsPrinterAndSubscription) {
  VellLogger::init();
  const LogPrinter* first = VellLoggerTesting::printer();
  VellLoggerTesting::interceptors().push_back([](const LogEntry&) { return std::nullopt; });
  VellLogger::init(LogMode::silent, false);
  EXPECT_EQ(VellLoggerTesting::printer(), first);
  EXPECT_EQ(VellLoggerTesting::bridgeSubscriptions(), 1);
  EXPECT_TRUE(VellLoggerTesting::interceptors().empty());
  EXPECT_EQ(VellLogger::mode(), LogMode::silent);
  EXPECT_FALSE(VellLoggerTesting::captureStackTrace());
}

// The interceptor that throws is skipped and the next one still runs. Its new text must show up in
// the entry and in the LogMessage inside it, or a printer reading the latter would still show
// "secret".
TEST_F(VellLoggerTest, HooksReplaceSkipOrDropEntries) {
  start(LogMode::enabled);
  VellLoggerTesting::interceptors().push_back(
      [](const LogEntry&) -> std::optional<LogEntry> { throw std::runtime_error("skip me"); });
  VellLoggerTesting::interceptors().push_back([](const LogEntry& entry) {
    LogEntry renamed = entry;
    renamed.message = "redacted";
    return std::optional<LogEntry>(renamed);
  });
  VellLogger::info("secret");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].message, "redacted");
  EXPECT_EQ(printed[0].logMessage()->message, "redacted");

  // Sanitizers are stricter: an exception drops the entry before the crash report goes out, so the
  // count stays at 1 and no breadcrumb is left.
  VellLoggerTesting::sanitizers().push_back(
      [](const LogEntry&) -> std::optional<LogEntry> { throw std::runtime_error("drop me"); });
  VellLogger::warning("w");
  EXPECT_EQ(printed.size(), 1u);
  EXPECT_TRUE(delegate->breadcrumbs.empty());
}

TEST_F(VellLoggerTest, EachThreadHasItsOwnState) {
  start(LogMode::silent);
  LogMode workerMode = LogMode::enabled;
  std::thread worker([&] {
    VellLogger::init(LogMode::disabled, false);
    workerMode = VellLogger::mode();
    VellLogger::warning("worker warning");
  });
  // The join must come before the checks, since the worker writes workerMode without a lock.
  worker.join();
  EXPECT_EQ(workerMode, LogMode::disabled);
  EXPECT_EQ(VellLogger::mode(), LogMode::silent);
  EXPECT_TRUE(delegate->breadcrumbs.empty());
}

// The keys show the order of use, oldest first. AppManager went in before "dynamic", but the third
// call touched it again and moved it to the end.
TEST_F(VellLoggerTest, RecordLoggersAreCachedByName) {
  start(LogMode::enabled);
  VellLogger::info<AppManager>("a");
  VellLogger::info("b");
  VellLogger::info<AppManager>("c");
  EXPECT_EQ(VellLoggerTesting::loggerCacheKeys(),
            (std::vector<std::string>{"dynamic", "AppManager"}));
}

}  // namespace
}  // namespace meridale

namespace meridale {
namespace {

// No printer takes the record in silent mode, so the bridge passes it to the previous handler,
// which writes it to stderr before Qt aborts. The threadsafe style runs the statement in a newly
// started process.
TEST(VellLoggerDeathTest, SilentWorkerStillTellsWhyQtAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        VellLogger::init(LogMode::silent, false);
        qFatal("Zone data unreadable.");
      },
      "Zone data unreadable.");
}

// Writes what reaches it to stderr, where a death test can see it.
class StderrPrinter : public LogPrinter {
 public:
  void log(const LogEntry& entry) override {
    std::fprintf(stderr, "printed %s %s\n", toString(entry.level).c_str(), entry.message.c_str());
  }
};

class StderrDelegate : public CrashReportingDelegate {
 public:
  QCoro::Task<> log(std::string) override { return report(); }
  QCoro::Task<> recordError(LogError, std::optional<StackTrace>, bool, std::string) override {
    return report();
  }

 private:
  // Leaves a mark on stderr for either kind of report, so the test can assert that the mark is
  // absent.
  static QCoro::Task<> report() {
    std::fprintf(stderr, "reported\n");
    co_return;
  }
};

// The delegate is set, but the bridge hands the record on with reporting off, so only the
// printer's line may appear before Qt aborts.
TEST(VellLoggerDeathTest, FatalQtRecordIsPrintedAndNotReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        VellLoggerTesting::reset();
        VellLogger::init(LogMode::enabled, false);
        VellLoggerTesting::setPrinter(std::make_unique<StderrPrinter>());
        VellLogger::setCrashReportingDelegate(std::make_shared<StderrDelegate>());
        qFatal("Zone data unreadable.");
      },
      testing::AllOf(testing::HasSubstr("printed LogLevel.fatal Zone data unreadable."),
                     testing::Not(testing::HasSubstr("reported"))));
}

// A crash reporter that warns through the logger while it records, as wrappers often do.
class LoggingDelegate : public CrashReportingDelegate {
 public:
  QCoro::Task<> log(std::string message) override {
    ++calls;
    // The depth cap only keeps a broken logger from overflowing the stack in this test.
    if (++depth < 8) VellLogger::warning("crash reporter: breadcrumb " + message);
    --depth;
    co_return;
  }
  QCoro::Task<> recordError(LogError, std::optional<StackTrace>, bool, std::string) override {
    co_return;
  }
  int calls = 0;
  int depth = 0;
};

// The delegate's log() runs inside the outer call, so its own warning arrives while inDispatch is
// set and is dropped. Without that guard the calls would nest up to the depth cap, and the count
// would be 8.
TEST_F(VellLoggerTest, ADelegateThatLogsIsNotCalledAgainFromItsOwnLog) {
  VellLogger::init(LogMode::silent, false);
  auto logging = std::make_shared<LoggingDelegate>();
  VellLogger::setCrashReportingDelegate(logging);
  VellLogger::warning("disk almost full");
  EXPECT_EQ(logging->calls, 1);
}

}  // namespace
}  // namespace meridale
