#include <gtest/gtest.h>

#include "platform/cloud_rules/document_data.h"
#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

DocumentWrite accountWrite(DocumentWrite::Kind kind, const std::string& id, ordered_json data) {
  DocumentWrite write;
  write.kind = kind;
  write.collection = "accounts";
  write.id = id;
  write.data = std::move(data);
  return write;
}

class DocumentBatchTest : public testing::Test {
 protected:
  PgConnection db{PostgresFixture::instance().createDatabase()};
  DocumentStorage storage{db};
};

// One transaction must answer every write as if each had been applied alone, in order.
TEST_F(DocumentBatchTest, BatchAnswersEachWriteAsAppliedOneAfterAnother) {
  using K = DocumentWrite::Kind;
  const long long head = storage.headVersion();
  DocumentWrite missing = accountWrite(K::update, "u1", nullptr);
  missing.collection = "onboarding";
  missing.updates = {FieldUpdate::set({"n"}, 1)};
  const std::vector<DocumentStorage::PendingWrite> writes{
      {"u1", "a", 1, accountWrite(K::set, "u1", {{"n", 1}})},
      {"u1", "a", 1, accountWrite(K::set, "u1", {{"n", 9}})},
      {"u1", "a", 2, accountWrite(K::merge, "u1", {{"m", 2}})},
      {"u2", "b", 1, accountWrite(K::set, "u1", {{"n", 3}})},
      {"u1", "a", 3, missing},
      {"u1", "a", 4, accountWrite(K::set, "u1/x", {{"n", 4}})},
      {"u1", "a", 5, accountWrite(K::set, "u1", {{"bad", std::string("a\0b", 3)}})},
      {"u2", "b", 2, accountWrite(K::remove, "u2", nullptr)},
  };
  const auto answers = storage.applyAll(writes);
  ASSERT_EQ(answers.size(), writes.size());
  struct Expected {
    std::optional<std::string> error;
    bool replayed;
    long long version;
    ordered_json data;
  };
  const Expected expected[] = {
      {std::nullopt, false, head + 1, {{"n", 1}}},
      {std::nullopt, true, head + 1, {{"n", 1}}},
      {std::nullopt, false, head + 2, {{"n", 1}, {"m", 2}}},
      {DocumentStoreError::kPermissionDenied, false, 0, nullptr},
      {DocumentStoreError::kNotFound, false, 0, nullptr},
      {DocumentStoreError::kInvalidArgument, false, 0, nullptr},
      {DocumentStoreError::kInvalidArgument, false, 0, nullptr},
      {std::nullopt, false, head + 3, nullptr},
  };
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& answer = answers[i];
    EXPECT_EQ(answer.error ? std::optional<std::string>(answer.error->code()) : std::nullopt,
              expected[i].error);
    if (answer.error) continue;
    EXPECT_EQ(answer.replayed, expected[i].replayed);
    EXPECT_EQ(answer.version, expected[i].version);
    EXPECT_EQ(answer.data, expected[i].data);
  }

  // Only the applied writes reached the database and its change log.
  EXPECT_EQ(storage.read("u1", "accounts", "u1").data, (ordered_json{{"n", 1}, {"m", 2}}));
  EXPECT_EQ(storage.headVersion(), head + 3);
  const auto changes = storage.changesSince(head);
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 3u);
  EXPECT_EQ((*changes)[2].id, "u2");
  EXPECT_FALSE((*changes)[2].data.has_value());
  // The marks were saved with them.
  EXPECT_TRUE(storage.apply("u1", "a", 2, accountWrite(K::set, "u1", {{"n", 0}})).replayed);
  EXPECT_FALSE(storage.apply("u1", "a", 6, accountWrite(K::set, "u1", {{"n", 6}})).replayed);
}

// One account's write that the database refuses, for whatever reason, fails alone: the
// others batched with it are applied in their order, and nobody reads the database's text.
TEST_F(DocumentBatchTest, AWriteTheDatabaseRefusesFailsAloneWithAFixedMessage) {
  using K = DocumentWrite::Kind;
  // A fault the checks before the database cannot see: a trigger refusing one id.
  db.exec(
      "CREATE FUNCTION refuse_poison() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      " RAISE EXCEPTION 'secret table text'; END $$");
  db.exec(
      "CREATE TRIGGER poison BEFORE INSERT ON documents FOR EACH ROW"
      " WHEN (NEW.id = 'poison') EXECUTE FUNCTION refuse_poison()");
  const long long head = storage.headVersion();
  const std::vector<DocumentStorage::PendingWrite> writes{
      {"u1", "a", 1, accountWrite(K::set, "u1", {{"n", 1}})},
      {"poison", "p", 1, accountWrite(K::set, "poison", {{"n", 1}})},
      {"u1", "a", 2, accountWrite(K::merge, "u1", {{"m", 2}})},
      {"u3", "c", 1, accountWrite(K::set, std::string(20'000, 'i'), {{"n", 1}})},
      {"u4", std::string(129, 'd'), 1, accountWrite(K::set, "u4", {{"n", 1}})},
      {"u2", "b", 1, accountWrite(K::set, "u2", {{"n", 3}})},
  };
  const auto answers = storage.applyAll(writes);
  ASSERT_EQ(answers.size(), writes.size());
  const std::optional<std::string> expected[] = {std::nullopt,
                                                 DocumentStoreError::kUnavailable,
                                                 std::nullopt,
                                                 DocumentStoreError::kInvalidArgument,
                                                 DocumentStoreError::kInvalidArgument,
                                                 std::nullopt};
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& error = answers[i].error;
    EXPECT_EQ(error ? std::optional<std::string>(error->code()) : std::nullopt, expected[i]);
    if (error) {
      EXPECT_EQ(std::string(error->what()).find("secret"), std::string::npos);
    }
  }
  EXPECT_EQ(answers[1].error->what(), std::string("The document database failed."));
  EXPECT_EQ(storage.read("u1", "accounts", "u1").data, (ordered_json{{"n", 1}, {"m", 2}}));
  EXPECT_EQ(storage.read("u2", "accounts", "u2").data, (ordered_json{{"n", 3}}));
  EXPECT_EQ(storage.headVersion(), head + 3);
  // The refused write left no mark: sent again once the fault is gone, it is applied.
  db.exec("DROP TRIGGER poison ON documents");
  const auto again = storage.apply("poison", "p", 1, accountWrite(K::set, "poison", {{"n", 1}}));
  EXPECT_FALSE(again.error);
  EXPECT_FALSE(again.replayed);
}

// An attacker's refused write must not make the writes batched with it commit one
// transaction each: text the database cannot store is refused before it, and a refusal only
// the database finds splits the batch in halves. Rows committed together share their xmin.
TEST_F(DocumentBatchTest, RefusedWritesLeaveTheOthersCommittingTogether) {
  using K = DocumentWrite::Kind;
  // The poison names the fault: a plain refusal, or one the database gives for itself (a
  // conflict, a lock or statement timeout, a lost connection) that this one write brings on.
  db.exec(
      "CREATE FUNCTION refuse_poison() RETURNS trigger LANGUAGE plpgsql AS $$"
      " DECLARE fault text := NEW.body::jsonb ->> 'fault'; BEGIN"
      " IF fault = 'drop' THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF;"
      " RAISE EXCEPTION 'refused' USING ERRCODE = coalesce(fault, 'P0001'); END $$");
  db.exec(
      "CREATE TRIGGER poison BEFORE INSERT ON documents FOR EACH ROW"
      " WHEN (NEW.id = 'poison') EXECUTE FUNCTION refuse_poison()");
  const auto transactionsOf = [&](const std::string& prefix) {
    return db
        .exec("SELECT count(DISTINCT xmin::text) FROM documents WHERE id LIKE $1 || '%'", {prefix})
        .integer(0, 0);
  };
  const auto batch = [](const std::string& prefix, const std::optional<DocumentWrite>& bad,
                        const std::string& badUid) {
    std::vector<DocumentStorage::PendingWrite> writes;
    for (int i = 0; i < 16; ++i) {
      const std::string uid = prefix + std::to_string(i);
      writes.push_back({uid, "c", 1, accountWrite(K::set, uid, {{"n", i}})});
      if (i == 7 && bad) writes.push_back({badUid, "c", 1, *bad});
    }
    return writes;
  };
  const struct {
    const char* prefix;
    DocumentWrite bad;
    std::string badUid;
    const char* code;
    long long transactions;
  } cases[] = {
      {"nul", accountWrite(K::set, "nul-x", {{"name", {{"deep", std::string(8, '\0')}}}}), "nul-x",
       DocumentStoreError::kInvalidArgument, 1},
      {"key", accountWrite(K::set, "key-x", {{std::string("a\0b", 3), 1}}), "key-x",
       DocumentStoreError::kInvalidArgument, 1},
      // Halved until it stands alone: a few transactions, not sixteen.
      {"trig", accountWrite(K::set, "poison", {{"n", 1}}), "poison",
       DocumentStoreError::kUnavailable, 5},
      {"conflict", accountWrite(K::set, "poison", {{"fault", "40001"}}), "poison",
       DocumentStoreError::kUnavailable, 5},
      {"lock", accountWrite(K::set, "poison", {{"fault", "55P03"}}), "poison",
       DocumentStoreError::kUnavailable, 5},
      {"slow", accountWrite(K::set, "poison", {{"fault", "57014"}}), "poison",
       DocumentStoreError::kUnavailable, 5},
      {"drop", accountWrite(K::set, "poison", {{"fault", "drop"}}), "poison",
       DocumentStoreError::kUnavailable, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const long long head = storage.headVersion();
    const auto answers = storage.applyAll(batch(c.prefix, c.bad, c.badUid));
    ASSERT_EQ(answers.size(), 17u);
    for (size_t i = 0; i < answers.size(); ++i) {
      const bool bad = i == 8;
      EXPECT_EQ(answers[i].error ? answers[i].error->code() : "", bad ? c.code : "") << i;
    }
    EXPECT_LE(transactionsOf(c.prefix), c.transactions);
    EXPECT_EQ(
        db.exec("SELECT count(*) FROM documents WHERE id LIKE $1 || '%'", {c.prefix}).integer(0, 0),
        16);
    // Each applied once, though their batch was tried again in parts.
    EXPECT_EQ(storage.headVersion(), head + 16);
  }
}

// A write that fails for the database is sent again by its client with the ones after it, so
// those in its batch must wait with it: applied now, they would make it a replay, never
// applied. After the connection is lost the batch goes on in a new one.
TEST_F(DocumentBatchTest, AWriteToBeSentAgainHoldsBackItsClientsLaterOnes) {
  using K = DocumentWrite::Kind;
  db.exec(
      "CREATE FUNCTION drop_connection() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      " PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$");
  db.exec(
      "CREATE TRIGGER poison BEFORE INSERT ON documents FOR EACH ROW"
      " WHEN (NEW.id = 'drop') EXECUTE FUNCTION drop_connection()");
  const long long head = storage.headVersion();
  DocumentWrite later = accountWrite(K::set, "later", {{"userId", "drop"}});
  later.collection = "reminders";
  const std::vector<DocumentStorage::PendingWrite> resent{
      {"drop", "d", 1, accountWrite(K::set, "drop", {{"n", 1}})}, {"drop", "d", 2, later}};
  const auto answers = storage.applyAll({{"u1", "a", 1, accountWrite(K::set, "u1", {{"n", 1}})},
                                         resent[0],
                                         {"u2", "b", 1, accountWrite(K::set, "u2", {{"n", 1}})},
                                         resent[1],
                                         {"u1", "a", 2, accountWrite(K::merge, "u1", {{"m", 2}})}});
  const std::string expected[] = {"", DocumentStoreError::kUnavailable, "",
                                  DocumentStoreError::kUnavailable, ""};
  for (size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i].error ? answers[i].error->code() : "", expected[i]) << i;
  EXPECT_EQ(storage.headVersion(), head + 3);
  EXPECT_EQ(storage.read("u1", "accounts", "u1").data, (ordered_json{{"n", 1}, {"m", 2}}));

  db.exec("DROP TRIGGER poison ON documents");
  for (const auto& answer : storage.applyAll(resent)) {
    EXPECT_FALSE(answer.error);
    EXPECT_FALSE(answer.replayed);
  }
  EXPECT_EQ(storage.read("drop", "accounts", "drop").data, (ordered_json{{"n", 1}}));
  EXPECT_TRUE(storage.read("drop", "reminders", "later").exists);
}

// A database that fails every transaction is not asked again once per write: the retries
// stop once they failed more often than halving the batch down to one write takes.
TEST_F(DocumentBatchTest, ADatabaseFailingEveryBatchIsTriedOnlyAFewTimes) {
  using K = DocumentWrite::Kind;
  db.exec("CREATE SEQUENCE attempts");
  db.exec(
      "CREATE FUNCTION refuse_all() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      " PERFORM nextval('attempts');"
      " RAISE EXCEPTION 'refused' USING ERRCODE = 'serialization_failure'; END $$");
  db.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON documents FOR EACH STATEMENT"
      " EXECUTE FUNCTION refuse_all()");
  std::vector<DocumentStorage::PendingWrite> writes;
  for (int i = 0; i < 16; ++i) {
    const std::string uid = "u" + std::to_string(i);
    writes.push_back({uid, "c", 1, accountWrite(K::set, uid, {{"n", i}})});
  }
  for (const auto& answer : storage.applyAll(writes))
    EXPECT_EQ(answer.error ? answer.error->code() : "", DocumentStoreError::kUnavailable);
  // Halving 16 writes down to one fails five times, for the batch and four halves.
  EXPECT_LE(db.exec("SELECT last_value FROM attempts").integer(0, 0), 6);
}

// An account fills its own quota and no one else's: the write past it is refused while the
// other account's go in, a document another user grows counts against the account that made
// it, and removing documents, or the account, gives the room back.
TEST_F(DocumentBatchTest, AnAccountsDocumentsKeepToItsQuota) {
  using K = DocumentWrite::Kind;
  DocumentStorage limited{db, {.maxDocuments = 3, .maxBytes = 300}};
  long long sequence = 0;
  const auto write = [&](const std::string& uid, DocumentWrite::Kind kind,
                         const std::string& collection, const std::string& id, ordered_json data) {
    DocumentWrite made = accountWrite(kind, id, std::move(data));
    made.collection = collection;
    return DocumentStorage::PendingWrite{uid, "c", ++sequence, made};
  };
  const auto reminder = [&](const std::string& uid, const std::string& id, size_t note = 1) {
    return write(uid, K::set, "reminders", id, {{"userId", uid}, {"note", std::string(note, 'n')}});
  };
  const auto codesOf = [&](const std::vector<DocumentStorage::PendingWrite>& writes) {
    std::vector<std::string> codes;
    for (const auto& answer : limited.applyAll(writes))
      codes.push_back(answer.error ? answer.error->code() : "");
    return codes;
  };
  const std::string full = DocumentStoreError::kResourceExhausted;
  const auto trip = [&](const std::string& uid, size_t note) {
    return write(
        uid, K::set, "entities", "trip",
        {{"owner", "alice"}, {"users", {"alice", "bob"}}, {"note", std::string(note, 'n')}});
  };

  // Judged in order within one batch: the fourth document is one too many.
  EXPECT_EQ(codesOf({reminder("alice", "a1"), trip("alice", 1), reminder("alice", "a2"),
                     reminder("alice", "a3"), reminder("bob", "b1")}),
            (std::vector<std::string>{"", "", "", full, ""}));
  // Replacing a document adds none; growing one past the bytes is refused, also when another
  // user grows it, and shrinking always goes in.
  EXPECT_EQ(codesOf({reminder("alice", "a1", 20), reminder("alice", "a2", 250), trip("bob", 250),
                     trip("bob", 1), reminder("bob", "b2", 200)}),
            (std::vector<std::string>{"", full, full, "", ""}));
  EXPECT_EQ(limited.read("alice", "reminders", "a2").data.value("note", ""), "n");
  const auto removal = write("alice", K::remove, "reminders", "a1", nullptr);
  const auto bobs =
      write("bob", K::set, "entities", "bobs", {{"owner", "bob"}, {"users", {"bob", "alice"}}});
  EXPECT_EQ(codesOf({reminder("alice", "a3"), removal, reminder("alice", "a3"), bobs}),
            (std::vector<std::string>{full, "", "", ""}));

  // The counts kept are the documents stored.
  const auto usageOf = [&](const std::string& account) {
    const auto kept =
        db.exec("SELECT documents, bytes FROM document_usage WHERE account = $1", {account});
    const auto stored = db.exec(
        "SELECT count(*), coalesce(sum(octet_length(body)), 0) FROM documents WHERE account = $1",
        {account});
    EXPECT_EQ(kept.rows() ? kept.text(0, 0) + "/" + kept.text(0, 1) : "0/0",
              stored.text(0, 0) + "/" + stored.text(0, 1))
        << account;
    return stored.integer(0, 0);
  };
  EXPECT_EQ(usageOf("alice"), 3);
  EXPECT_EQ(usageOf("bob"), 3);
  // Alice leaves Bob's entity with her account: it shrinks, and so do Bob's bytes.
  db.transaction([&] { limited.removeAccountDocuments("alice"); });
  EXPECT_EQ(usageOf("alice"), 0);
  EXPECT_EQ(usageOf("bob"), 3);
  EXPECT_EQ(db.exec("SELECT 1 FROM document_usage WHERE account = 'alice'").rows(), 0);
  EXPECT_EQ(codesOf({reminder("alice", "a4"), reminder("alice", "a5"), reminder("alice", "a6")}),
            (std::vector<std::string>{"", "", ""}));
}

TEST_F(DocumentBatchTest, TrimmedLogAnswersOnlyThoseStillComplete) {
  using K = DocumentWrite::Kind;
  const long long head = storage.headVersion();
  for (long long s = 1; s <= 5; ++s)
    ASSERT_FALSE(storage.apply("u1", "a", s, accountWrite(K::set, "u1", {{"n", s}})).error);
  storage.trimChanges(2);
  // A reader that saw head + 3 still gets the rest; one further behind must read afresh.
  const auto recent = storage.changesSince(head + 3);
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->size(), 2u);
  EXPECT_FALSE(storage.changesSince(head + 2));
  EXPECT_FALSE(storage.changesSince(head));
  const auto upToDate = storage.changesSince(head + 5);
  ASSERT_TRUE(upToDate);
  EXPECT_TRUE(upToDate->empty());
}

// The database orders and cuts the answer; it must be the order the embedded store gives,
// for every kind of value the ordering field may hold.
TEST_F(DocumentBatchTest, QueriesOrderAndLimitInTheDatabaseAsTheStoresOwnOrder) {
  const ordered_json values[] = {nullptr,
                                 true,
                                 false,
                                 3,
                                 2.5,
                                 -1,
                                 3.0,
                                 ordered_json::object(),
                                 {{"m", 2}},
                                 {{"m", 1}},
                                 ordered_json::array({1, 2}),
                                 ordered_json::array({1}),
                                 "b",
                                 "B",
                                 "ä",
                                 "a",
                                 "a"};
  std::vector<DocumentSnapshot> all;
  for (size_t i = 0; i < std::size(values); ++i) {
    const std::string id = "r" + std::to_string(100 - i);
    const ordered_json data = {{"userId", "u1"}, {"at", values[i]}};
    storage.publish("reminders", id, data);
    all.push_back({"reminders", id, true, data});
  }
  storage.publish("reminders", "unordered", {{"userId", "u1"}});
  storage.publish("reminders", "other", {{"userId", "u2"}, {"at", 1}});
  for (const bool descending : {false, true})
    for (int limit = 0; limit <= int(std::size(values)) + 1; ++limit) {
      DocumentQuery query("reminders");
      query.whereEqual("userId", "u1").orderedBy("at", descending).limitedTo(limit);
      std::vector<DocumentSnapshot> expected = all;
      orderAndLimit(expected, query);
      std::vector<std::string> want, got;
      for (const auto& doc : expected) want.push_back(doc.id);
      for (const auto& row : storage.query("u1", query).docs) got.push_back(row.id);
      EXPECT_EQ(got, want) << "descending " << descending << " limit " << limit;
    }
}

TEST_F(DocumentBatchTest, AnAnswerPastTenMebibytesComesInPages) {
  const std::string note(1000 * 1000, 'n');
  const int count = int(AnswerPaging::kDefaultMaxPageBytes / note.size()) + 1;
  for (int i = 0; i < count; ++i)
    storage.publish("reminders", "big" + std::to_string(i), {{"userId", "u2"}, {"note", note}});
  storage.publish("reminders", "mine", {{"userId", "u1"}, {"note", "small"}});

  DocumentQuery everything("reminders");
  everything.whereEqual("userId", "u2");
  const auto first = storage.query("u2", everything);
  EXPECT_EQ(first.docs.size(), size_t(count - 1));
  ASSERT_TRUE(first.nextPageToken);
  const auto rest = storage.query("u2", everything, first.nextPageToken);
  EXPECT_EQ(rest.docs.size(), 1u);
  EXPECT_FALSE(rest.nextPageToken);
  DocumentQuery one = everything;
  one.limitedTo(1);
  const auto limited = storage.query("u2", one);
  ASSERT_EQ(limited.docs.size(), 1u);
  EXPECT_EQ(limited.docs.front().id, "big0");
  EXPECT_FALSE(limited.nextPageToken);
  DocumentQuery mine("reminders");
  mine.whereEqual("userId", "u1");
  EXPECT_EQ(storage.query("u1", mine).docs.size(), 1u);
}

TEST_F(DocumentBatchTest, MarksOfClientsLongIdleExpireAndFreshOnesStay) {
  using K = DocumentWrite::Kind;
  storage.applyAll({{"u1", "gone", 1, accountWrite(K::set, "u1", {{"n", 1}})},
                    {"u2", "here", 1, accountWrite(K::set, "u2", {{"n", 1}})}});
  db.exec("UPDATE applied_writes SET last_ms = last_ms - $1::bigint WHERE client_key = 'gone/u1'",
          {std::to_string(DocumentStorage::kAppliedWritesKeptMs + 1000)});
  storage.expireAppliedWrites(DocumentStorage::kAppliedWritesKeptMs);
  EXPECT_EQ(db.exec("SELECT client_key FROM applied_writes ORDER BY client_key").rows(), 1);
  EXPECT_TRUE(storage.applyAll({{"u2", "here", 1, accountWrite(K::set, "u2", {{"n", 2}})}})
                  .front()
                  .replayed);
}

}  // namespace
}  // namespace meridale
