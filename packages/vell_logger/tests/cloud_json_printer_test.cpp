/*
 * Pins the JSON lines that the GCP, AWS and Azure printers produce from log entries. Entries come
 * from the shared test helpers with a fixed time, so whole lines can be compared, either with
 * golden files or with literal text. Most cases call `format` directly; the first goes through
 * `log` and the output callback.
 */
#include <gtest/gtest.h>

#include "packages/vell_logger/aws_json_printer.h"
#include "packages/vell_logger/azure_json_printer.h"
#include "packages/vell_logger/gcp_json_printer.h"
#include "packages/vell_logger/tests/test_entries.h"

namespace meridale {
namespace {

using test::facadeEntry;
using test::payloadOf;

TEST(CloudJsonPrinterTest, GcpInfoLineMatchesGoldenBytes) {
  std::vector<std::string> written;
  // The callback holds `written` by reference, so the vector is declared before the printer and
  // outlives it.
  GcpJsonPrinter printer([&](const std::string& line) { written.push_back(line); });
  printer.log(facadeEntry(LogLevel::info, "Started.", "AppManager"));
  EXPECT_EQ(test::printed(written), test::goldenBytes("gcp_info.jsonl"));
}

TEST(CloudJsonPrinterTest, AzureErrorLineMatchesGoldenBytes) {
  LogEntry entry = facadeEntry(LogLevel::error, "Start failed.", "AppManager");
  // The argument adds 345 microseconds to the fixed time, giving a fraction of .012345 seconds.
  entry.time = test::fixedTime(345);
  entry.error = LogError("boom");
  // The nested braces stand for the trace, its segment list, one segment and one frame.
  entry.stackTrace = StackTrace{{{{"app/main/app.cpp", "App.start", 12, 3}}}};
  payloadOf(entry).context = nlohmann::ordered_json{{"k", "v"}};
  EXPECT_EQ(test::printed(AzureJsonPrinter().format(entry)),
            test::goldenBytes("azure_error.jsonl"));
}

TEST(CloudJsonPrinterTest, ContextGoesFirstWithoutReservedKeysAndDataNests) {
  LogEntry entry = facadeEntry(LogLevel::warning, "M");
  // "message" clashes with a key the printer writes itself and is dropped from the context;
  // "request" stays and leads the line.
  payloadOf(entry).context = nlohmann::ordered_json{{"message", "x"}, {"request", 7}};
  // The object must appear under "data" as nested JSON, neither flattened nor turned into a
  // string.
  payloadOf(entry).data = nlohmann::ordered_json{{"a", {{"b", 1}}}};
  EXPECT_EQ(AwsJsonPrinter().format(entry).front(),
            R"({"request":7,"level":"WARN","timestamp":"2024-03-05T07:08:09.012Z",)"
            R"("message":"M","data":{"a":{"b":1}}})");
}

// The expected line also lacks the logger name "Object": a generic name is not written out.
TEST(CloudJsonPrinterTest, ErrorWithoutTraceKeepsMessageAlone) {
  LogEntry entry = facadeEntry(LogLevel::error, "M", "Object");
  entry.error = LogError("boom");
  EXPECT_EQ(GcpJsonPrinter().format(entry).front(),
            R"({"severity":"ERROR","timestamp":"2024-03-05T07:08:09.012Z",)"
            R"("message":"M","error":"boom"})");
}

// The bad byte becomes U+FFFD in place: neither an exception nor a silently shortened message.
TEST(CloudJsonPrinterTest, InvalidUtf8IsReplacedNotThrown) {
  // The byte 0xFF can never occur in valid UTF-8; EF BF BD is the encoding of U+FFFD.
  const std::string line =
      GcpJsonPrinter().format(facadeEntry(LogLevel::info, "bad \xff byte")).front();
  EXPECT_NE(line.find("\"message\":\"bad \xEF\xBF\xBD byte\""), std::string::npos) << line;
}

TEST(CloudJsonPrinterTest, LevelValues) {
  struct Case {
    LogLevel level;
    const char* gcp;
    const char* aws;
    int azure;
  };
  // Some levels share a value: GCP writes DEBUG for both trace and debug, and Azure 0 for both.
  const Case cases[] = {
      {LogLevel::trace, "DEBUG", "TRACE", 0}, {LogLevel::debug, "DEBUG", "DEBUG", 0},
      {LogLevel::info, "INFO", "INFO", 1},    {LogLevel::warning, "WARNING", "WARN", 2},
      {LogLevel::error, "ERROR", "ERROR", 3}, {LogLevel::fatal, "CRITICAL", "FATAL", 4},
  };
  for (const auto& c : cases) {
    // Names the level in a failure message, as the three checks look the same for each case.
    SCOPED_TRACE(toString(c.level));
    EXPECT_EQ(GcpJsonPrinter().levelValue(c.level), c.gcp);
    EXPECT_EQ(AwsJsonPrinter().levelValue(c.level), c.aws);
    EXPECT_EQ(AzureJsonPrinter().levelValue(c.level), c.azure);
  }
  EXPECT_TRUE(CloudJsonPrinterBase::isGenericLoggerName("Null"));
  EXPECT_FALSE(CloudJsonPrinterBase::isGenericLoggerName("AppManager"));
}

}  // namespace
}  // namespace meridale
