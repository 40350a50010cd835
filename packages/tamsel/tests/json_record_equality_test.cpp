/*
 * Checks that hashes agree with record equality. Lists and field lists hash by position, sets and
 * maps by content alone, and an absent optional differs from a present one. The class check
 * compares runtime types through a common base.
 */
#include "packages/tamsel/record_equality.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

struct Base {
  // The virtual destructor makes the class polymorphic, without which typeid on a Base reference
  // would report Base for both records.
  virtual ~Base() = default;
};
struct Left : Base {};
struct Right : Base {};

struct Row {
  int id;
  // Hashing prefers this member over std::hash, which has no specialisation for Row.
  std::size_t hash() const { return static_cast<std::size_t>(id) * 7; }
};

TEST(RecordEqualityTest, HashesListsInOrderAndSetsAndMapsRegardlessOfOrder) {
  EXPECT_NE(hashValue(std::vector<std::string>{"a", "b"}),
            hashValue(std::vector<std::string>{"b", "a"}));

  std::unordered_set<std::string> s1{"a", "b", "c"};
  std::unordered_set<std::string> s2;
  // Inserted in another order than s1, so the iteration order may differ while the contents are
  // equal.
  for (const char* v : {"c", "a", "b"}) s2.insert(v);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(hashValue(s1), hashValue(s2));

  std::unordered_map<std::string, std::vector<std::string>> m1{{"x", {"1"}}, {"y", {"2"}}};
  std::unordered_map<std::string, std::vector<std::string>> m2;
  m2["y"] = {"2"};
  m2["x"] = {"1"};
  EXPECT_EQ(hashValue(m1), hashValue(m2));
  m2["x"] = {"2"};
  EXPECT_NE(hashValue(m1), hashValue(m2));
}

TEST(RecordEqualityTest, HashesFieldsInOrderWithOptionalsAndNestedRecords) {
  EXPECT_EQ(hashFields(std::string("a"), 1.5, std::optional<int>()),
            hashFields(std::string("a"), 1.5, std::optional<int>()));
  // Absent hashes to 0 and present to the value's hash times 31 plus 1, which keeps an optional
  // holding 0 apart from an empty one.
  EXPECT_NE(hashFields(std::optional<int>()), hashFields(std::optional<int>(0)));
  EXPECT_NE(hashFields(1, 2), hashFields(2, 1));
  EXPECT_EQ(hashFields(Row{3}), hashFields(Row{3}));
  // Row{3} hashes to 21 and Row{4} to 28, so the optionals give 21 * 31 + 1 = 652 and 28 * 31 + 1
  // = 869.
  EXPECT_NE(hashFields(std::optional<Row>(Row{3})), hashFields(std::optional<Row>(Row{4})));
}

TEST(RecordEqualityTest, RecordsOfDifferentClassesDiffer) {
  const Left a, b;
  const Right c;
  EXPECT_TRUE(sameRecordClass<Base>(a, b));
  // Base must be named, since Left and Right would deduce conflicting types.
  EXPECT_FALSE(sameRecordClass<Base>(a, c));
}

}  // namespace
}  // namespace meridale
