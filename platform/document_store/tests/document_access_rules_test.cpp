#include "platform/document_store/document_access_rules.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

using nlohmann::ordered_json;
using Doc = std::optional<ordered_json>;

TEST(DocumentAccessRulesTest, Table) {
  const ordered_json shared = {{"id", "e1"}, {"owner", "u1"}, {"users", {"u1", "u2"}}};
  const ordered_json reminder = {{"id", "r1"}, {"userId", "u1"}};
  struct Case {
    const char* name;
    std::optional<std::string> uid;
    const char* collection;
    const char* id;
    Doc existing;
    bool read, write, remove;
  };
  const Case cases[] = {
      {"own account", "u1", "accounts", "u1", ordered_json::object(), true, true, true},
      {"other account", "u2", "accounts", "u1", ordered_json::object(), false, false, false},
      {"signed out", std::nullopt, "accounts", "u1", std::nullopt, false, false, false},
      {"own onboarding", "u1", "onboarding", "u1", std::nullopt, true, true, true},
      {"entity owner", "u1", "entities", "e1", shared, true, true, true},
      {"entity listed user", "u2", "entities", "e1", shared, true, true, false},
      {"entity stranger", "u3", "entities", "e1", shared, false, false, false},
      {"own user entity", "u1", "entities", "u1", ordered_json{{"id", "u1"}}, true, true, true},
      {"own reminder", "u1", "reminders", "r1", reminder, true, true, true},
      {"other's reminder", "u2", "reminders", "r1", reminder, false, false, false},
      {"meta", "u1", "meta", "meta", ordered_json::object(), true, false, false},
      {"configs", "u1", "configs", "database", std::nullopt, true, false, false},
      {"changelogs", "u1", "changelogs", "c1", ordered_json::object(), true, false, false},
      {"unknown collection", "u1", "other", "x", std::nullopt, false, false, false},
  };
  for (const auto& c : cases) {
    const ordered_json result = c.existing ? *c.existing : ordered_json::object();
    EXPECT_EQ(DocumentAccessRules::canRead(c.uid, c.collection, c.id, c.existing), c.read)
        << c.name;
    EXPECT_EQ(DocumentAccessRules::canWrite(c.uid, c.collection, c.id, c.existing, result), c.write)
        << c.name;
    EXPECT_EQ(DocumentAccessRules::canDelete(c.uid, c.collection, c.id, c.existing), c.remove)
        << c.name;
  }
}

TEST(DocumentAccessRulesTest, NewDocumentsMustGrantTheWriter) {
  EXPECT_TRUE(DocumentAccessRules::canWrite("u1", "entities", "e9", std::nullopt,
                                            {{"owner", "u1"}, {"users", {"u1"}}}));
  EXPECT_FALSE(DocumentAccessRules::canWrite("u1", "entities", "e9", std::nullopt,
                                             {{"owner", "u2"}, {"users", {"u2"}}}));
  EXPECT_FALSE(
      DocumentAccessRules::canWrite("u1", "reminders", "r9", std::nullopt, {{"userId", "u2"}}));
  // A missing entity may be read, so the owner of a tag slot can learn it is gone.
  EXPECT_TRUE(DocumentAccessRules::canRead("u1", "entities", "gone", std::nullopt));
}

}  // namespace
}  // namespace meridale
