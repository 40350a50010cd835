/*
 * Checks the human-readable printer from whole entries down to its parts. The first tests build a
 * printer from a list of decorators and compare its lines with golden files or literal text; the
 * later ones call the trace parser, caller extraction, section style, data formatting and colours
 * directly. Entries come from the shared helpers with a fixed time. Line counts are asserted
 * before lines are indexed, so a wrong count stops the test instead of reading past the end.
 */
#include <gtest/gtest.h>

#include "packages/vell_logger/composable_printer.h"
#include "packages/vell_logger/log_printer_presets.h"
#include "packages/vell_logger/tests/test_entries.h"

namespace meridale {
namespace {

using test::facadeEntry;
using test::payloadOf;

constexpr const char* kEsc = "\x1b";

// The full decorated style at a chosen box width; the tests built on it expect a border, an emoji,
// colours and a bracket prefix.
std::vector<std::shared_ptr<const LogDecorator>> boxStyle(int width) {
  return {std::make_shared<BoxDecorator>(width), std::make_shared<EmojiDecorator>(),
          std::make_shared<AnsiColorDecorator>(), std::make_shared<PrefixDecorator>()};
}

// Sets a method but no class, so the prefix can only come from "load"; the data adds a section of
// its own.
LogEntry warningWithData() {
  LogEntry entry = facadeEntry(LogLevel::warning, "Recovering corrupted box.");
  payloadOf(entry).method = "load";
  payloadOf(entry).data = nlohmann::ordered_json{{"path", "a.box"}};
  return entry;
}

StackTrace appFrames(int count) {
  StackSegment segment;
  for (int i = 0; i < count; ++i)
    segment.push_back({"app/main/step.cpp", "Step.run" + std::to_string(i), i + 1, 0});
  return {{segment}};
}

// Timestamps are printed in local time, so the zone is fixed before each test.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { test::useUtcAsLocalZone(); }
};

TEST_F(PrinterTest, BoxedColourWarningMatchesGoldenBytes) {
  std::vector<std::string> written;
  ComposablePrinter printer(boxStyle(40),
                            [&](const std::string& line) { written.push_back(line); });
  printer.log(warningWithData());
  // Top border, message, divider, three lines of indented JSON and bottom border make 7.
  ASSERT_EQ(written.size(), 7u);
  EXPECT_EQ(test::printed(written), test::goldenBytes("boxed_warning.txt"));
}

TEST_F(PrinterTest, TimestampStyleWarningMatchesGoldenBytes) {
  ComposablePrinter printer({std::make_shared<TimestampDecorator>(),
                             std::make_shared<EmojiDecorator>(),
                             std::make_shared<PrefixDecorator>()});
  const auto lines = printer.format(warningWithData());
  // One message line and three of JSON: without a box the timestamp shares the message's line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(test::printed(lines), test::goldenBytes("timestamp_warning.txt"));
}

TEST_F(PrinterTest, ContinuationLinesKeepBorderAndColoursOnly) {
  ComposablePrinter printer(boxStyle(40));
  LogEntry entry = facadeEntry(LogLevel::info, "first\nsecond");
  payloadOf(entry).method = "m";
  const auto lines = printer.format(entry);
  ASSERT_EQ(lines.size(), 4u);
  // The info background 0xFF00173B in decimal, 0x17 being 23 and 0x3B being 59, followed by white
  // text.
  const std::string open = std::string(kEsc) + "[48;2;0;23;59m" + kEsc + "[38;2;255;255;255m";
  EXPECT_EQ(lines[1], "\u2502 " + open + "\U0001F4A1 [m] first" + kEsc + "[0m");
  // The second line repeats border and colours, but neither the emoji nor "[m]".
  EXPECT_EQ(lines[2], "\u2502 " + open + "second" + kEsc + "[0m");
}

TEST_F(PrinterTest, BracketPrefixComesFromMethodOrCallerTrace) {
  ComposablePrinter printer({std::make_shared<PrefixDecorator>()});
  LogEntry fromTrace = facadeEntry(LogLevel::info, "M");
  // The first frame belongs to the logger and is skipped; the second loses its lambda suffix,
  // which leaves "AppManager.start".
  payloadOf(fromTrace).callerStackTrace =
      StackTrace{{{{"packages/vell_logger/vell_logger.cpp", "VellLogger.info", 1, 0},
                   {"app/main/app.cpp", "AppManager.start.{lambda#1}", 20, 0}}}};
  EXPECT_EQ(printer.format(fromTrace), std::vector<std::string>{"[AppManager.start] M"});

  // Neither method nor caller trace is set, so no brackets appear, not even empty ones.
  LogEntry plain = facadeEntry(LogLevel::info, "M");
  EXPECT_EQ(printer.format(plain), std::vector<std::string>{"M"});

  // A record bridged from Qt's logging carries no LogMessage and so no prefix.
  LogEntry bridged = plain.copyWith(std::monostate{});
  EXPECT_EQ(printer.format(bridged), std::vector<std::string>{"M"});
}

TEST_F(PrinterTest, ErrorShowsErrorAndTenFramesOfItsTrace) {
  ComposablePrinter printer({std::make_shared<PrefixDecorator>()});
  LogEntry entry = facadeEntry(LogLevel::error, "Failed.");
  entry.error = LogError("boom\nsecond line");
  entry.stackTrace = appFrames(15);
  const auto lines = printer.format(entry);
  // One message, one error entry and 10 of the 15 frames make 12.
  ASSERT_EQ(lines.size(), 12u);
  // The error text stays a single element with its line break inside.
  EXPECT_EQ(lines[1], "boom\nsecond line");
  EXPECT_EQ(lines[2].substr(0, 3), "#0 ");
  // Numbering starts at 0, so the tenth and last frame is #9.
  EXPECT_EQ(lines[11].substr(0, 3), "#9 ");
}

TEST_F(PrinterTest, TraceLevelHasNoEmoji) {
  ComposablePrinter printer({std::make_shared<EmojiDecorator>()});
  // The message must come out without even a leading blank.
  EXPECT_EQ(printer.format(facadeEntry(LogLevel::trace, "M")), std::vector<std::string>{"M"});
}

TEST_F(PrinterTest, BoxWithTimestampDrawsATimestampSection) {
  ComposablePrinter printer(
      {std::make_shared<TimestampDecorator>(), std::make_shared<BoxDecorator>(40)});
  const auto lines = printer.format(facadeEntry(LogLevel::error, "M"));
  // Top border, timestamp, divider, message and bottom border: with a box the timestamp gets its
  // own section.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "\u2502 2024-03-05T07:08:09.012 [ERROR]");
  EXPECT_EQ(lines[3], "\u2502 M");
}

TEST(StackTraceParserTest, AlignsColumnsPerSegmentAndNumbersAcrossSegments) {
  // The logger's frame is dropped from the first segment and the Qt frame empties the second, so
  // the third goes on with #2.
  const StackTrace trace{{
      {{"packages/vell_logger/vell_logger.cpp", "VellLogger.error", 1, 1},
       {"app/a.cpp", "A.run", 12, 3},
       {"app/long_name.cpp", std::nullopt, 7, 0}},
      {{"libQt6Core.so.6", "QObject.event", 0, 0}},
      {{"app/b.cpp", "B.go", 100, 20}},
  }};
  // In the first segment "<anonymous>" sets the member width to 11 + 2 and "app/long_name.cpp" the
  // library width to 17 + 2. "7:0" is padded to the length of "12:3", hence its trailing blank.
  // The last line is measured on its own.
  const std::vector<std::string> expected = {
      "#0 A.run        app/a.cpp          12:3",
      "#1 <anonymous>  app/long_name.cpp  7:0 ",
      "#2 B.go  app/b.cpp  100:20",
  };
  EXPECT_EQ(StackTraceParser().parse(trace), expected);
}

TEST(CallerExtractorTest, SkipsLoggingRuntimeAndTopLevelFrames) {
  // The first five frames are passed over in turn: logger, Qt, standard library, a function
  // without a class, and a frame without a member.
  const StackTrace trace{{{
      {"packages/vell_logger/vell_logger.cpp", "VellLogger.logCall", 1, 0},
      {"libQt6Core.so.6", "QMessageLogger.warning", 1, 0},
      {"/usr/include/c++/12/bits/std_function.h", "std._Function_handler._M_invoke", 1, 0},
      {"app/main/main.cpp", "main", 3, 0},
      {"app/main/app.cpp", std::nullopt, 3, 0},
      {"app/pages/home.cpp", "HomePage.<build>", 9, 0},
  }}};
  const auto caller = CallerExtractor().extract(trace);
  ASSERT_TRUE(caller);
  EXPECT_EQ(caller->first, "HomePage");
  // The angle brackets around the member are stripped.
  EXPECT_EQ(caller->second, "build");
  // With only a top-level function in the trace there is no caller to report.
  EXPECT_FALSE(CallerExtractor().extract(StackTrace{{{{"app/main/main.cpp", "main", 1, 0}}}}));
}

TEST(ResolvedSectionStyleTest, PlainStylePassesLinesUnchanged) {
  const ResolvedSectionStyle style;
  // Leading blanks must survive, as they are the indentation of the JSON data.
  EXPECT_EQ(style.apply("  \"k\": 1"), "  \"k\": 1");
}

TEST(ContentExtractorTest, FormatsDataObjectsIndentedAndOtherValuesAsText) {
  // The inner `{1}` becomes an array. An empty object stays on one line, while a filled array is
  // spread out with two more blanks per depth.
  EXPECT_EQ(ContentExtractor::formatData({{"a", nlohmann::ordered_json::object()}, {"b", {1}}}),
            (std::vector<std::string>{"{", "  \"a\": {},", "  \"b\": [", "    1", "  ]", "}"}));
  // A string is printed without JSON quotes.
  EXPECT_EQ(ContentExtractor::formatData("plain"), std::vector<std::string>{"plain"});
  EXPECT_EQ(ContentExtractor::formatData(42), std::vector<std::string>{"42"});
}

TEST(AnsiColorTest, DerivedTexts) {
  const AnsiColor color(0xFF3D2800);
  // 0x3D is 61 and 0x28 is 40; the leading FF byte does not appear in the text.
  EXPECT_EQ(color.foreground(), "\x1b[38;2;61;40;0m");
  EXPECT_EQ(color.background(), "\x1b[48;2;61;40;0m");
  EXPECT_EQ(color.toString(), "AnsiColor(#3D2800)");
  EXPECT_EQ(AnsiColor::none().toString(), "AnsiColor.none");
  // An empty text lets "none" be joined into a line without effect.
  EXPECT_EQ(AnsiColor::none().foreground(), "");
}

}  // namespace
}  // namespace meridale
