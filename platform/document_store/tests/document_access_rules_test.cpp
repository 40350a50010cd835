/*
 * Checks DocumentAccessRules, which answers from a user id, a collection, a document id and the
 * document's content whether a read, write, delete or query is allowed. A missing uid means signed
 * out, and a missing document is passed as std::nullopt. canWrite takes the content both before
 * and after the write, because for a shared entity the answer depends on what changes as well as
 * on who asks. canQuery sees no documents, so its answer has to follow from the filters. The tests
 * work on literals and share no state, so they can run in any order.
 */
#include "platform/document_store/document_access_rules.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

using nlohmann::ordered_json;
using Doc = std::optional<ordered_json>;

// Asks the same three questions of every row, so a rule that is loosened for one caller shows up
// next to the rows that must stay refused.
TEST(DocumentAccessRulesTest, Table) {
  const ordered_json shared = {{"id", "e1"}, {"owner", "u1"}, {"users", {"u1", "u2"}}};
  const ordered_json reminder = {{"id", "r1"}, {"userId", "u1"}};
  struct Case {
    const char* name;
    std::optional<std::string> uid;
    const char* collection;
    const char* id;
    // std::nullopt means nothing is stored under the id, which is not the same as a stored empty
    // object.
    Doc existing;
    bool read, write, remove;
  };
  // The entity rows show the three grades of access to e1: u1 owns it and may do everything, u2 is
  // only listed in users and may read and write but not delete, and u3 is neither and gets
  // nothing.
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
      {"configs signed out", std::nullopt, "configs", "database", std::nullopt, true, false, false},
      {"meta signed out", std::nullopt, "meta", "meta", ordered_json::object(), true, false, false},
      {"changelogs", "u1", "changelogs", "c1", ordered_json::object(), true, false, false},
      {"unknown collection", "u1", "other", "x", std::nullopt, false, false, false},
  };
  for (const auto& c : cases) {
    // The write is judged as if it changed nothing: the stored content is also the result, or an
    // empty object where nothing is stored. The write column therefore says who may write at all;
    // which changes are allowed is tested further down.
    const ordered_json result = c.existing ? *c.existing : ordered_json::object();
    EXPECT_EQ(DocumentAccessRules::canRead(c.uid, c.collection, c.id, c.existing), c.read)
        << c.name;
    EXPECT_EQ(DocumentAccessRules::canWrite(c.uid, c.collection, c.id, c.existing, result), c.write)
        << c.name;
    EXPECT_EQ(DocumentAccessRules::canDelete(c.uid, c.collection, c.id, c.existing), c.remove)
        << c.name;
  }
}

// With nothing stored yet there is no earlier owner or user list to go by, so the right to write
// has to come from the new content itself.
TEST(DocumentAccessRulesTest, NewDocumentsMustGrantTheWriter) {
  EXPECT_TRUE(DocumentAccessRules::canWrite("u1", "entities", "e9", std::nullopt,
                                            {{"owner", "u1"}, {"users", {"u1"}}}));
  // Here the content names only u2, so u1 would be creating an entity that it has no part in.
  EXPECT_FALSE(DocumentAccessRules::canWrite("u1", "entities", "e9", std::nullopt,
                                             {{"owner", "u2"}, {"users", {"u2"}}}));
  EXPECT_FALSE(
      DocumentAccessRules::canWrite("u1", "reminders", "r9", std::nullopt, {{"userId", "u2"}}));
  // A missing entity may be read, so the owner of a tag slot can learn it is gone.
  EXPECT_TRUE(DocumentAccessRules::canRead("u1", "entities", "gone", std::nullopt));
}

// Rights are read from the content, so a write that changes the content could also change who
// holds them. This test shows why canWrite must judge the step from the old content to the new
// one.
TEST(DocumentAccessRulesTest, AListedUserCannotTakeOverASharedEntity) {
  const ordered_json shared = {{"id", "e1"}, {"owner", "u1"}, {"users", {"u1", "u2"}}};
  // u2 may not delete e1; making itself the owner and dropping u1 must not be allowed either.
  const ordered_json takenOver = {{"id", "e1"}, {"owner", "u2"}, {"users", {"u2"}}};
  // Shows that the step matters: with takenOver stored, u2 would hold the delete right that the
  // table denies it on the shared entity, and u1 could no longer read it. Without this the refusal
  // below would prove little.
  ASSERT_TRUE(DocumentAccessRules::canDelete("u2", "entities", "e1", takenOver));
  EXPECT_FALSE(DocumentAccessRules::canRead("u1", "entities", "e1", takenOver));
  EXPECT_FALSE(DocumentAccessRules::canWrite("u2", "entities", "e1", shared, takenOver))
      << "a listed user made itself the owner and locked the owner out";
}

// Each row is a write from `shared` to a changed copy. A listed user may edit ordinary fields and
// take itself off the users list, while the owner may also change users, roles and invitations.
TEST(DocumentAccessRulesTest, OnlyTheOwnerChangesWhoSharesAnEntityAndHow) {
  const ordered_json shared = {{"id", "e1"},
                               {"owner", "u1"},
                               {"users", {"u1", "u2"}},
                               {"roles", {{"u1", "admin"}, {"u2", "editor"}}},
                               {"name", "Lisbon"}};
  // What the app writes back after reading `shared`: every key, roles by their written names,
  // the defaults it fills in.
  ordered_json asWritten = shared;
  // The same users in another order must count as no change, or a member could not save anything.
  asWritten["users"] = {"u2", "u1"};
  // u1 is "admin" in `shared` and "owner" here, yet a member may write this back, so the
  // comparison has to take the two names as the same role.
  asWritten["roles"] = {{"u2", "editor"}, {"u1", "owner"}};
  // `shared` lacks this key and the two after it. Their empty or false defaults must count the
  // same as a missing key.
  asWritten["teams"] = ordered_json::array();
  asWritten["public"] = false;
  asWritten["invitations"] = ordered_json::object();
  // Replaces one field in a copy of asWritten, which the rules accept from a member, so a refused
  // row is refused because of that one field.
  const auto with = [&](const char* field, ordered_json value) {
    ordered_json changed = asWritten;
    changed[field] = std::move(value);
    return changed;
  };
  // In "member leaves" u2 is gone from users but still has its entry in roles, and the write is
  // allowed all the same.
  const struct {
    const char* name;
    const char* uid;
    ordered_json result;
    bool allowed;
  } cases[] = {
      {"member renames", "u2", with("name", "Porto"), true},
      {"member writes back what it read", "u2", asWritten, true},
      {"member leaves", "u2", with("users", {"u1"}), true},
      {"member adds a stranger", "u2", with("users", {"u1", "u2", "u3"}), false},
      {"member drops the owner", "u2", with("users", {"u2"}), false},
      {"member makes itself owner by role", "u2", with("roles", {{"u1", "owner"}, {"u2", "owner"}}),
       false},
      {"member drops the owner's role", "u2", with("roles", {{"u2", "editor"}}), false},
      {"member invites", "u2", with("invitations", {{"u3", "editor"}}), false},
      {"member adds a team", "u2", with("teams", {"t1"}), false},
      {"member makes it public", "u2", with("public", true), false},
      {"member names itself owner", "u2", with("owner", "u2"), false},
      {"owner adds a user", "u1", with("users", {"u1", "u2", "u3"}), true},
      {"owner changes a role", "u1", with("roles", {{"u1", "owner"}, {"u2", "viewer"}}), true},
      {"owner invites", "u1", with("invitations", {{"u3", "viewer"}}), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DocumentAccessRules::canWrite(c.uid, "entities", "e1", shared, c.result), c.allowed)
        << c.name;
  // Nobody makes a new entity in another's name, shared with itself or not.
  EXPECT_FALSE(DocumentAccessRules::canWrite("u2", "entities", "e9", std::nullopt,
                                             {{"owner", "u1"}, {"users", {"u1", "u2"}}}));
}

// A query passes only if its filters already limit the matches to documents the user may read.
// Filtering entities on users containing u1 does that for u1, while filtering on u2 would also
// match entities u1 has no part in.
TEST(DocumentAccessRulesTest, QueriesMustProveFromTheirFiltersThatAllIsReadable) {
  // The last row refuses a signed-out query of changelogs that the same query by u1 is granted.
  const struct {
    std::optional<std::string> uid;
    DocumentQuery query;
    bool allowed;
  } cases[] = {
      {"u1", DocumentQuery("entities").whereArrayContains("users", "u1").whereNotEqual("id", "u1"),
       true},
      {"u1", DocumentQuery("entities").whereEqual("owner", "u1"), true},
      {"u1", DocumentQuery("entities").whereArrayContains("users", "u2"), false},
      {"u1", DocumentQuery("entities"), false},
      {"u1", DocumentQuery("reminders").whereEqual("userId", "u1"), true},
      {"u1", DocumentQuery("reminders").whereEqual("note", "x"), false},
      {"u1", DocumentQuery("changelogs"), true},
      {"u1", DocumentQuery("accounts"), false},
      {std::nullopt, DocumentQuery("changelogs"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.collection);
    EXPECT_EQ(DocumentAccessRules::canQuery(c.uid, c.query), c.allowed);
  }
}

}  // namespace
}  // namespace meridale
