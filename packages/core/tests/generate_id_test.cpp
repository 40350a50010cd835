/*
 * Checks generateId, which builds a 20-character id from 8 characters of time followed by 12
 * characters made from random bytes. The time and the byte source can be passed in, so the exact
 * text can be tested.
 */
#include "packages/core/generate_id.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace meridale {
namespace {

constexpr std::int64_t kNowMs = 1'700'000'000'000;

TEST(GenerateIdTest, StartsWithTheTimeInBase63) {
  EXPECT_EQ(generateId(kNowMs, [] { return std::uint8_t{0}; }), "0RBxDpw8000000000000");
  // The time part is padded with zeros to 8 characters, and the random bytes, here all "z", do not
  // reach into it.
  EXPECT_EQ(generateId(0, [] { return std::uint8_t{62}; }).substr(0, 8), "00000000");
  // A later millisecond must sort later as text: the time part ends in "8" for kNowMs and in "9"
  // one millisecond on.
  EXPECT_LT(generateId(kNowMs, systemRandomByte).substr(0, 8),
            generateId(kNowMs + 1, systemRandomByte).substr(0, 8));
}

TEST(GenerateIdTest, DiscardsBiasedBytes) {
  // 252..255 are drawn again; 251 maps to 251 % 63 = 62 ("z"), 63 to "0", 36 to "_".
  std::vector<std::uint8_t> bytes = {255, 252, 251, 63, 36, 254, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::size_t next = 0;
  // at() throws if more bytes are drawn than listed, and the check on next shows that none are
  // left over.
  const std::string id = generateId(kNowMs, [&] { return bytes.at(next++); });
  EXPECT_EQ(id, "0RBxDpw8z0_123456789");
  EXPECT_EQ(next, bytes.size());
}

TEST(GenerateIdTest, SystemIdsAreTwentyAlphabetCharacters) {
  const std::string_view alphabet = kIdAlphabet;
  for (int i = 0; i < 50; ++i) {
    const std::string id = generateId();
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of(alphabet), std::string::npos) << id;
  }
  EXPECT_NE(generateId(), generateId());
}

}  // namespace
}  // namespace meridale
