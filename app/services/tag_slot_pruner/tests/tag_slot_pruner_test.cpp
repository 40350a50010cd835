/*
 * Runs the pruner against an embedded document store and reads the account back from the server to
 * see which slots survived. The store subclass records each entity read with its source, which
 * tells a remembered slot from one asked about again. The fixture writes an account with one
 * orphaned slot, "gone", that has no entity document. Each test then adds entities, cuts the
 * server off, or delays or refuses writes before it prunes.
 */
#include "app/services/tag_slot_pruner/tag_slot_pruner.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "app/services/account_writer/account_writer.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;
using Ids = std::vector<std::string>;
using test::runTask;

// Counts the entity reads, and which source they asked for.
class CountingDocumentStore : public EmbeddedDocumentStore {
 public:
  using EmbeddedDocumentStore::EmbeddedDocumentStore;

  QCoro::Task<DocumentSnapshot> get(std::string collection, std::string id,
                                    Source source) override {
    // Only entity reads count, so the account read in serverSlots() leaves the list alone. The id
    // is copied here, before it is moved on.
    if (collection == "entities") reads.push_back({id, source});
    return EmbeddedDocumentStore::get(std::move(collection), std::move(id), source);
  }

  struct Read {
    std::string id;
    Source source;
  };
  std::vector<Read> reads;
};

// The flag is a reference written after the run ends, so the caller's bool must outlive the task.
QCoro::Task<> pruneThenFlag(TagSlotPruner& pruner, Account account, bool& done) {
  co_await pruner.prune(std::move(account), "u1");
  done = true;
}

class TagSlotPrunerTest : public ::testing::Test {
 protected:
  TagSlotPrunerTest()
      : documents({.databasePath = dir.path() + "/documents.sqlite",
                   .currentUid = [this] { return std::optional<std::string>(signedIn); }}),
        pruner(documents, std::make_shared<AccountWriter>(documents)) {
    runTask(documents.set("accounts", "u1", withSlots({"gone"}).toJson()));
  }

  // An account listing "kept" whose other tag slots are orphaned.
  static Account withSlots(const Ids& orphaned) {
    // With {"gone"} the tags are "kept" and "gone" while the entity ids are just "kept", which
    // leaves "gone" orphaned.
    TagSlots tags{{"kept", {"t"}}};
    for (const std::string& id : orphaned) tags[id] = {"t"};
    return Account("u1", "Ana", "ana@example.com", false, false, {"kept"}, {}, tags);
  }

  // Written by its owner.
  void entityDocument(const std::string& id, const std::string& owner, std::optional<Json> users) {
    Json data{{"id", id}, {"owner", owner}};
    if (users) data["users"] = *users;
    // The store asks for the current user through its callback, so this switches who writes; "u1"
    // is restored for the pruning.
    signedIn = owner;
    runTask(documents.set("entities", id, data));
    signedIn = "u1";
  }

  Ids serverSlots() {
    const auto account = runTask(documents.get("accounts", "u1", DocumentStore::Source::server));
    Ids ids;
    for (const auto& slot : account.data["tags"].items()) ids.push_back(slot.key());
    return ids;
  }

  // Order matters: the store uses the directory and signedIn, and the pruner uses the store, so
  // each is declared after what it needs.
  QTemporaryDir dir;
  test::LogCapture log;
  std::string signedIn = "u1";
  CountingDocumentStore documents;
  TagSlotPruner pruner;
};

TEST_F(TagSlotPrunerTest, DeletesOnlySlotsWhoseEntityTheUserNoLongerShares) {
  entityDocument("left", "u2", Json::array({"u2"}));
  entityDocument("shared", "u2", Json::array({"u2", "u1"}));
  entityDocument("unlisted", "u1", std::nullopt);
  const Account account = withSlots({"gone", "left", "shared", "unlisted"});
  runTask(documents.set("accounts", "u1", account.toJson()));

  // "gone" has no document and "left" lists only u2, so both go. "shared" lists u1 and "unlisted"
  // has no users at all, so both stay and count as verified.
  EXPECT_EQ(runTask(pruner.prune(account, "u1")), (Ids{"gone", "left"}));
  EXPECT_EQ(serverSlots(), (Ids{"kept", "shared", "unlisted"}));
  EXPECT_EQ(log.dataOf("Pruned orphaned tag slots."),
            QStringList{R"({"entityIds":["gone","left"]})"});
  EXPECT_EQ(pruner.verifiedSlots(), (std::set<std::string>{"shared", "unlisted"}));
  for (const auto& read : documents.reads)
    EXPECT_EQ(read.source, DocumentStore::Source::server) << read.id;
  EXPECT_FALSE(pruner.pruning());

  // Verified slots are never read again.
  documents.reads.clear();
  EXPECT_EQ(runTask(pruner.prune(withSlots({"shared", "unlisted"}), "u1")), Ids{});
  EXPECT_TRUE(documents.reads.empty());
}

TEST_F(TagSlotPrunerTest, ReadFailingOfflineIsAskedAgainNextTime) {
  documents.setServerReachable(false);
  EXPECT_EQ(runTask(pruner.prune(withSlots({"gone"}), "u1")), Ids{});
  // An unanswered read puts the slot in neither set, which is what lets the next run ask again.
  EXPECT_EQ(log.dataOf("Could not verify entity doc for tag slot pruning; skipping.").size(), 1);
  EXPECT_TRUE(pruner.verifiedSlots().empty());
  EXPECT_TRUE(pruner.failedSlots().empty());

  documents.setServerReachable(true);
  EXPECT_EQ(runTask(pruner.prune(withSlots({"gone"}), "u1")), Ids{"gone"});
}

TEST_F(TagSlotPrunerTest, StartDuringARunReadsNothing) {
  documents.setAcknowledgementDelay(50);
  bool firstDone = false;
  // A QCoro task starts at once, so the run is already under way, held up by the delay, when this
  // call returns.
  auto running = pruneThenFlag(pruner, withSlots({"gone"}), firstDone);
  ASSERT_TRUE(pruner.pruning());
  // Forgets what the first run has read so far, so that the empty list below speaks for the second
  // call.
  documents.reads.clear();
  EXPECT_EQ(runTask(pruner.prune(withSlots({"gone"}), "u1")), Ids{});
  EXPECT_TRUE(documents.reads.empty());
  // Spins the event loop until the first run ends, while the flag it writes is still in scope.
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone; }, 5000));
  EXPECT_FALSE(pruner.pruning());
}

TEST_F(TagSlotPrunerTest, RefusedDeletionIsNeverTriedAgain) {
  documents.refusePath("accounts/u1");
  EXPECT_EQ(runTask(pruner.prune(withSlots({"gone"}), "u1")), Ids{});
  EXPECT_TRUE(log.contains("Failed to prune orphaned tag slots; will not retry this session."));
  EXPECT_EQ(pruner.failedSlots(), std::set<std::string>{"gone"});

  // Writing is allowed again, yet the slot is in failedSlots(), so it is neither read nor deleted.
  documents.clearRefusals();
  documents.reads.clear();
  EXPECT_EQ(runTask(pruner.prune(withSlots({"gone"}), "u1")), Ids{});
  EXPECT_TRUE(documents.reads.empty());
  EXPECT_EQ(serverSlots(), (Ids{"kept", "gone"}));
}

}  // namespace
}  // namespace meridale
