/*
 * Checks the value types beneath the logger: level conversion, options and their cache key, the
 * least-recently-used cache, logger names, time text and copies of records. The cases are
 * independent of one another and concentrate on boundaries and exact text, which other code may
 * use as keys or output.
 */
#include <gtest/gtest.h>

#include "packages/vell_logger/log_entry.h"
#include "packages/vell_logger/logger_name.h"
#include "packages/vell_logger/logger_options.h"
#include "packages/vell_logger/lru_cache.h"
#include "packages/vell_logger/tests/test_entries.h"

namespace meridale {

// A test's own namespace keeps these apart from other tests' classes of the same name.
namespace records_test {
class AppManager {};
// Shows that template arguments stay in a logger name.
template <typename T>
class Holder {};
}  // namespace records_test

namespace {

TEST(LogLevelTest, RecordLevelRanges) {
  // The pairs sit on the range edges: 400 is still trace and 401 already debug, 800 is info and
  // 801 warning, 1000 is error and 1001 fatal. Values far above the last edge stay fatal.
  const std::pair<int, LogLevel> cases[] = {
      {0, LogLevel::trace},    {400, LogLevel::trace},  {401, LogLevel::debug},
      {500, LogLevel::debug},  {800, LogLevel::info},   {801, LogLevel::warning},
      {950, LogLevel::error},  {1000, LogLevel::error}, {1001, LogLevel::fatal},
      {1200, LogLevel::fatal}, {5000, LogLevel::fatal},
  };
  for (const auto& [value, level] : cases) EXPECT_EQ(fromLoggingLevel(value), level) << value;
  // Converting a level to its number and back must return the same level.
  for (auto level : {LogLevel::trace, LogLevel::debug, LogLevel::info, LogLevel::warning,
                     LogLevel::error, LogLevel::fatal})
    EXPECT_EQ(fromLoggingLevel(recordLevel(level)), level) << toString(level);
  EXPECT_LT(LogLevel::warning, LogLevel::error);
  EXPECT_EQ(toString(LogMode::silent), "LogMode.silent");
}

TEST(LoggerOptionsTest, TextFormKeyAndValueEquality) {
  LoggerOptions options;
  options.tag = "releaseAuthSession";
  // The key joins type name, mode, minimum level, tag and the crash reporting flag; an unset level
  // is written as "null".
  EXPECT_EQ(options.cacheKey("dynamic"), "dynamic|m=enabled|l=null|t=releaseAuthSession|s=false");
  EXPECT_EQ(options.toString(),
            "LoggerOptions(mode: LogMode.enabled, minLevel: null, tag: releaseAuthSession, "
            "skipCrashReporting: false)");
  LoggerOptions same = options;
  EXPECT_EQ(same, options);
  EXPECT_EQ(same.hash(), options.hash());
  // One changed field must show in both equality and key, or two differently configured loggers
  // could share a cache entry.
  same.minLevel = LogLevel::info;
  EXPECT_NE(same, options);
  EXPECT_EQ(same.cacheKey("A"), "A|m=enabled|l=info|t=releaseAuthSession|s=false");
}

TEST(LruCacheTest, EvictsTheLeastRecentlyUsedKeyPastCapacity) {
  LruCache<int> cache;
  int made = 0;
  // Fills the cache to its default capacity of 256; the counter makes each value equal to its key,
  // "0" to 0 and so on.
  for (int i = 0; i < 256; ++i) cache.putIfAbsent(std::to_string(i), [&] { return made++; });
  // Using "0" again moves it to the most-recently-used end, so "1" is the oldest now.
  EXPECT_EQ(cache.putIfAbsent("0", [&] { return made++; }), 0);
  cache.putIfAbsent("256", [&] { return made++; });
  EXPECT_EQ(cache.size(), 256u);
  EXPECT_TRUE(cache.contains("0"));
  EXPECT_FALSE(cache.contains("1"));
  EXPECT_EQ(cache.keys().front(), "2");
  EXPECT_EQ(cache.keys().back(), "256");
  // 256 calls for the fill and one for "256"; the repeated "0" was found and did not run its
  // factory.
  EXPECT_EQ(made, 257);
}

TEST(LoggerNameTest, ClassNameAsWritten) {
  // `void` stands for a logger without a class.
  EXPECT_EQ(loggerNameOf<void>(), "dynamic");
  EXPECT_EQ(loggerNameOf<records_test::AppManager>(), "AppManager");
  // The namespace is removed, the template argument is kept.
  EXPECT_EQ(loggerNameOf<records_test::Holder<int>>(), "Holder<int>");
}

TEST(LogTimeTest, IsoTextForm) {
  // The first text below has no zone mark and matches the fixed time only when the local zone is
  // UTC.
  test::useUtcAsLocalZone();
  EXPECT_EQ(isoDateTime(test::fixedTime()), "2024-03-05T07:08:09.012");
  // With the flag set the text ends in "Z", and non-zero microseconds extend the fraction to six
  // digits.
  EXPECT_EQ(isoDateTime(test::fixedTime(345), true), "2024-03-05T07:08:09.012345Z");
}

TEST(LogRecordsTest, CopiesReplaceOneField) {
  LogEntry entry = test::facadeEntry(LogLevel::info, "M");
  // The type is not passed and so must be carried over.
  const LogMessage renamed = test::payloadOf(entry).copyWith("N");
  EXPECT_EQ(renamed.message, "N");
  EXPECT_EQ(renamed.type, "dynamic");
  const LogEntry copy = entry.copyWith(nlohmann::ordered_json(3));
  EXPECT_EQ(copy.message, "M");
  // `std::get` throws if the copy still held the original `LogMessage`.
  EXPECT_EQ(std::get<nlohmann::ordered_json>(copy.object), 3);
}

}  // namespace
}  // namespace meridale
