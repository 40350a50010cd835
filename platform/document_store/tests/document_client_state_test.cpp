// The local view (the cache with the signed-in user's queued writes over it) stays what
// replaying every write over the cache gives, whatever changes under it.
#include "platform/document_store/document_client_state.h"

#include <gtest/gtest.h>

#include <QUuid>

#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

// Keeps its own list of queued writes next to the state under test. After each step it replays
// that list over the cached document and compares the result with the view that
// DocumentClientState gives.
class DocumentClientStateTest : public ::testing::Test {
 protected:
  // The state asks for the user through this callback, so a test switches accounts just by
  // assigning m_uid.
  DocumentClientStateTest()
      : m_state(test::tempRoot() + "/state-" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                    ".sqlite",
                [this] { return m_uid; }) {}

  void queueWrite(PendingWrite::Kind kind, ordered_json data,
                  std::vector<FieldUpdate> updates = {}) {
    PendingWrite write;
    write.kind = kind;
    write.collection = "accounts";
    write.id = "u1";
    write.data = std::move(data);
    write.updates = std::move(updates);
    m_state.enqueue(write);
    // Set after enqueue, so the state is not handed the uid; the test's own copy needs it to
    // replay the writes of the right user.
    write.uid = m_uid;
    m_queued.push_back(std::move(write));
  }

  // Answers the oldest queued write with the server's copy `server`.
  void answerOldest(const ordered_json& server) {
    const PendingWrite* next = m_state.nextOwnWrite();
    ASSERT_NE(next, nullptr);
    m_state.acknowledge(next->sequence, CachedDocument{true, server});
    // Assumes that the front of m_queued belongs to the current user, so a test must not call this
    // while another user's write is the oldest.
    m_queued.erase(m_queued.begin());
  }

  // The view worked out from nothing: the cache with this user's writes over it.
  void expectReplayedView(const char* step) {
    bool exists = false;
    ordered_json data;
    // The cached copy counts only while the state says the cache belongs to the current user;
    // otherwise the replay starts from a missing document.
    if (const CachedDocument* cached = m_state.cached("accounts", "u1");
        cached && cached->exists && m_state.ownsCache()) {
      exists = true;
      data = cached->data;
    }
    bool pending = false;
    for (const auto& write : m_queued) {
      if (write.uid != m_uid) continue;
      write.applyTo(exists, data);
      pending = true;
    }
    const DocumentSnapshot view = m_state.localDocument("accounts", "u1", false);
    EXPECT_EQ(view.exists, exists) << step;
    // Compares the dumped text, so the order of keys has to agree too, as ordered_json keeps
    // insertion order.
    EXPECT_EQ(view.data.dump(), data.dump()) << step;
    EXPECT_EQ(view.metadata.hasPendingWrites, pending) << step;
  }

  std::optional<std::string> m_uid = "u1";
  DocumentClientState m_state;
  std::vector<PendingWrite> m_queued;
};

TEST_F(DocumentClientStateTest, LocalViewFollowsEveryChangeUnderIt) {
  using K = PendingWrite::Kind;
  const auto one = ordered_json::array({1});
  // The cache starts as n 0 and a [1]. With the three writes queued over it, the view should be n
  // 1, a [1, 2] and m 1.
  m_state.cacheDocuments("accounts", {{"u1", {true, {{"n", 0}, {"a", one}}}}});
  queueWrite(K::update, nullptr, {FieldUpdate::set({"n"}, 1)});
  queueWrite(K::merge, {{"m", 1}});
  queueWrite(K::update, nullptr, {FieldUpdate::arrayUnion({"a"}, ordered_json::array({2}))});
  expectReplayedView("queued over the cache");

  answerOldest({{"n", 1}, {"a", one}});
  expectReplayedView("answered as foreseen");
  // The merge and the array union are still queued, so the new n 5 must show through with m and
  // the second list element still laid over it.
  m_state.cacheDocuments("accounts", {{"u1", {true, {{"n", 5}, {"a", one}}}}});
  expectReplayedView("changed by another device");
  // The server answers the merge with n 7 where the cache had 5, so the view has to be rebuilt
  // from the answer and not from what was foreseen.
  answerOldest({{"n", 7}, {"a", one}, {"m", 1}});
  expectReplayedView("answered otherwise");

  m_uid = "u2";
  expectReplayedView("another user signed in");
  // Queued as u2, so it must not show once u1 is back.
  queueWrite(K::set, {{"n", 9}});
  expectReplayedView("another user's write");
  m_uid = "u1";
  expectReplayedView("back to the first user");
  queueWrite(K::remove, nullptr);
  expectReplayedView("removed");
  // This answers the array union. The remove is still queued, so the view stays missing and
  // pending although the server's copy exists.
  answerOldest({{"n", 7}, {"a", ordered_json::array({1, 2})}, {"m", 1}});
  expectReplayedView("last own write but one answered");
}

}  // namespace
}  // namespace meridale
