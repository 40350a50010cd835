/*
 * Checks the ordering, the handling of build parts and the refusal of malformed text, using
 * versions written as plain strings.
 */
#include "platform/updates/semantic_version.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace meridale {
namespace {

SemanticVersion v(const char* text) { return SemanticVersion::parse(text); }

TEST(SemanticVersionTest, OrdersByPrecedence) {
  // Each row is below the next.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",         "1.9.9",
                             "1.10.0",      "2.0.0",         "10.0.0"};
  // Compares the 11 neighbouring pairs in both directions.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1]));
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
}

TEST(SemanticVersionTest, IgnoresBuildMetadata) {
  EXPECT_EQ(v("1.0.0+5"), v("1.0.0"));
  EXPECT_EQ(v("1.0.0-rc.1+build.7"), v("1.0.0-rc.1"));
  // This is the largest 64-bit value; the refusal test below uses the next number up, which no
  // longer fits.
  EXPECT_EQ(v("18446744073709551615.0.0").major(), 18446744073709551615u);
}

TEST(SemanticVersionTest, RefusesWhatIsNoVersion) {
  for (const char* text : {"abc", "", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01",
                           "1.0.0+", "1..0", " 1.0.0", "1.0.0-a_b", "18446744073709551616.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(v(text), std::invalid_argument);
  }
  // Checks the message. If nothing were thrown this block would pass silently, but the loop above
  // already requires "abc" to throw.
  try {
    v("abc");
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Not a semantic version: \"abc\"");
  }
}

}  // namespace
}  // namespace meridale
