/*
 * Checks that an answer too large for one page comes back complete and in order when read page by
 * page. The storage tests pass each page's token into the next query and compare the joined ids,
 * or the error code thrown, with what is expected. The server tests write through the base fixture
 * and read through a second server with the same small pages. There an HTTP request repeats its
 * query with each token, while a device's listener names only its target and must get pages of one
 * version even as documents change.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "platform/cloud_rules/document_data.h"
#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/tests/cloud_server_fixture.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

// About four of the reminders below to a page.
constexpr qsizetype kPageBytes = 1000;
// How often a listener's answer of several pages may be read again.
constexpr qint64 kRereadMs = 300;

// A reminder of `uid` of about 240 bytes, ordered by `at`.
ordered_json reminder(ordered_json at, const std::string& uid = "u1", size_t noteBytes = 200) {
  // With the defaults and a one-digit `at`, the dumped JSON has 232 bytes: four make 928 and fit a
  // page of 1000, a fifth would make 1160.
  return {{"userId", uid}, {"at", std::move(at)}, {"note", std::string(noteBytes, 'n')}};
}

DocumentQuery remindersOf(const std::string& uid) {
  DocumentQuery query("reminders");
  query.whereEqual("userId", uid);
  return query;
}

// Gives the code of the DocumentStoreError that `run` throws, or an empty string when it throws
// nothing. Any other exception passes through and fails the test.
std::string errorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const DocumentStoreError& error) {
    return error.code();
  }
  return "";
}

class QueryPagingTest : public testing::Test {
 protected:
  struct Pages {
    std::vector<std::string> ids;
    int count = 0;
  };
  // The whole answer, following the page tokens from `token` on.
  Pages readAll(const DocumentQuery& query, std::optional<std::string> token = std::nullopt) {
    Pages pages;
    // The first round has no token unless the caller gives one, and a page without a token ends
    // the answer. The bound of 100 pages stops a token chain that never ends.
    do {
      const auto page = storage.query("u1", query, token);
      qsizetype bytes = 0;
      for (const auto& row : page.docs) {
        pages.ids.push_back(row.id);
        bytes += qsizetype(row.data.dump().size());
      }
      // Only the documents' data is counted here, so this is a lower bound for what the page
      // holds.
      EXPECT_LE(bytes, kPageBytes) << "page " << pages.count;
      ++pages.count;
      token = page.nextPageToken;
    } while (token && pages.count < 100);
    return pages;
  }
  std::vector<std::string> idsOf(const DocumentStorage::QueryResult& page) {
    std::vector<std::string> ids;
    for (const auto& row : page.docs) ids.push_back(row.id);
    return ids;
  }
  void remove(const std::string& id) {
    DocumentWrite write;
    write.kind = DocumentWrite::Kind::remove;
    write.collection = "reminders";
    write.id = id;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_FALSE(storage.apply("u1", "c", ++m_sequence, write).error);
  }

  // Members are built in the order they are declared, so the connection must stand before the
  // storage that is built on it.
  PgConnection db{PostgresFixture::instance().createDatabase()};
  DocumentStorage storage{db, {}, {.maxPageBytes = kPageBytes}};
  long long m_sequence = 0;
};

// Every kind of order value, runs of maps and lists that must stay whole, and ties of equal
// values that a page boundary cuts: the pages put together are the answer of one read.
TEST_F(QueryPagingTest, LargeAnswersComeWholeAndInOrderOverPages) {
  const ordered_json values[] = {nullptr,
                                 true,
                                 false,
                                 3,
                                 2.5,
                                 -1,
                                 3.0,
                                 7,
                                 7,
                                 7,
                                 7,
                                 7,
                                 ordered_json::object(),
                                 {{"m", 2}},
                                 {{"m", 1}},
                                 ordered_json::array({1, 2}),
                                 ordered_json::array({1}),
                                 "b",
                                 "B",
                                 "ä",
                                 "a",
                                 "a",
                                 "a",
                                 "a",
                                 "a",
                                 "a"};
  std::vector<DocumentSnapshot> all;
  for (size_t i = 0; i < std::size(values); ++i) {
    // The 26 values get the ids r100 down to r75, against the order of insertion. The five sevens
    // are r93 to r89, so a tie left in insertion order would not match one broken by id.
    const std::string id = "r" + std::to_string(100 - i);
    storage.publish("reminders", id, reminder(values[i]));
    all.push_back({"reminders", id, true, reminder(values[i])});
  }
  // This document has no `at`, so an ordered query treats it differently from one by id;
  // matchesQuery settles below which answers expect it. The next one belongs to another user and
  // is left out of `all`, since no answer may hold it.
  storage.publish("reminders", "unordered", {{"userId", "u1"}});
  storage.publish("reminders", "other", reminder(1, "u2"));
  all.push_back({"reminders", "unordered", true, {{"userId", "u1"}}});

  // The table has 12 null, boolean and number values and three maps. Where the maps sort right
  // after the numbers, a limit of 14 stops after the second map, inside a run that paging must
  // keep whole.
  const struct Case {
    const char* name;
    std::optional<std::string> orderBy;
    bool descending;
    std::optional<int> limit;
  } cases[] = {
      {"by id", std::nullopt, false, std::nullopt},
      {"ascending", "at", false, std::nullopt},
      {"descending", "at", true, std::nullopt},
      {"by id, limited", std::nullopt, false, 11},
      {"ascending, limited inside the maps", "at", false, 14},
      {"descending, limited", "at", true, 9},
  };
  for (const auto& c : cases) {
    DocumentQuery query = remindersOf("u1");
    if (c.orderBy) query.orderedBy(*c.orderBy, c.descending);
    if (c.limit) query.limitedTo(*c.limit);
    // The expected answer is worked out in memory by matchesQuery and orderAndLimit, so the test
    // also holds the database's filter, order and limit to those two functions.
    std::vector<DocumentSnapshot> expected;
    for (const auto& doc : all)
      if (matchesQuery(doc.data, query)) expected.push_back(doc);
    orderAndLimit(expected, query);
    std::vector<std::string> want;
    for (const auto& doc : expected) want.push_back(doc.id);
    const Pages pages = readAll(query);
    EXPECT_EQ(pages.ids, want) << c.name;
    // Even the smallest limit, 9, needs three pages at four documents each, so every case crosses
    // at least two page boundaries.
    EXPECT_GT(pages.count, 2) << c.name;
  }
}

// Each page goes on after the key of the last one, not after a count of documents: a
// document gone meanwhile makes the next page skip nothing.
TEST_F(QueryPagingTest, ADocumentRemovedBetweenPagesMakesTheNextOneSkipNothing) {
  std::vector<std::string> all;
  for (int i = 0; i < 12; ++i) {
    // Numbers from 10 to 21 keep two digits, so the ids sort as text in the same order as `at`,
    // and one expected list serves both queries.
    all.push_back("d" + std::to_string(10 + i));
    storage.publish("reminders", all.back(), reminder(i));
  }
  for (const bool byId : {false, true}) {
    DocumentQuery query = remindersOf("u1");
    if (!byId) query.orderedBy("at");
    const auto first = storage.query("u1", query);
    ASSERT_TRUE(first.nextPageToken);
    std::vector<std::string> ids = idsOf(first);
    // The last document removed is the one the token continues from. With d10 to d13 on the first
    // page, d10 and d13 go; skipping four of the remaining documents would start at d16 and lose
    // d14 and d15, while going on after the key starts at d14.
    remove(ids.front());
    remove(ids.back());
    const Pages rest = readAll(query, first.nextPageToken);
    ids.insert(ids.end(), rest.ids.begin(), rest.ids.end());
    EXPECT_EQ(ids, all) << "by id " << byId;
    // Puts both documents back for the second round, with `at` recovered from the id: "d13" gives
    // 13 - 10 = 3.
    for (const auto& id : {first.docs.front().id, first.docs.back().id})
      storage.publish("reminders", id, reminder(std::stoi(id.substr(1)) - 10));
  }
}

TEST_F(QueryPagingTest, ATokenReadsOnlyWithItsOwnQueryAndUnaltered) {
  for (int i = 0; i < 8; ++i) storage.publish("reminders", "t" + std::to_string(i), reminder(i));
  DocumentQuery query = remindersOf("u1");
  query.orderedBy("at").limitedTo(7);
  // Taken without a check, as seven reminders cannot fit one page and a token must follow.
  const std::string token = *storage.query("u1", query).nextPageToken;
  std::string altered = token;
  // Swaps in a character that surely differs from the one there, so the token is altered whatever
  // it held.
  altered[2] = altered[2] == 'A' ? 'B' : 'A';
  // Same database and page size; only the token key differs, so a refusal of its token can come
  // only from the signature.
  DocumentStorage otherServer{db, {}, {.maxPageBytes = kPageBytes, .tokenKey = "another key"}};
  const std::string foreign = *otherServer.query("u1", query).nextPageToken;

  const auto withQuery = [&](auto change) {
    DocumentQuery changed = query;
    change(changed);
    return changed;
  };
  // In all rows but the last, the token is malformed, wrongly signed or from a different query. In
  // the last, token and query agree, and the refusal comes from u2 reading the reminders of u1.
  const struct Case {
    const char* name;
    DocumentQuery query;
    std::string token;
    std::string uid;
    std::string code;
  } cases[] = {
      {"not a token", query, "x", "u1", "invalid-argument"},
      {"no signature", query, token.substr(0, token.find('.')), "u1", "invalid-argument"},
      {"altered", query, altered, "u1", "invalid-argument"},
      {"another server's", query, foreign, "u1", "invalid-argument"},
      {"the other direction", withQuery([](auto& q) { q.descending = true; }), token, "u1",
       "invalid-argument"},
      {"another order field", withQuery([](auto& q) { q.orderBy = "note"; }), token, "u1",
       "invalid-argument"},
      {"another limit", withQuery([](auto& q) { q.limit = 8; }), token, "u1", "invalid-argument"},
      {"another collection", DocumentQuery("changelogs"), token, "u1", "invalid-argument"},
      {"another user's query", query, token, "u2", "permission-denied"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { storage.query(c.uid, c.query, c.token); }), c.code) << c.name;
  // The limit counts over the whole answer, not per page: the first page held four of the seven,
  // so three remain after its token.
  EXPECT_EQ(readAll(query, token).ids.size(), 7u - 4u);
}

// A page holds whole documents, and a run of maps or lists whole: one that alone passes a
// page is refused as an answer past its size always was, after the pages before it.
TEST_F(QueryPagingTest, OnlyADocumentOrARunAlonePastAPageIsRefused) {
  for (int i = 0; i < 6; ++i) {
    storage.publish("reminders", "a" + std::to_string(i), reminder(i, "big"));
    storage.publish("reminders", "m" + std::to_string(i), reminder({{"m", i}}, "maps"));
  }
  // Replaces the a5 written by the loop with one whose note alone fills 1000 bytes, so the
  // document cannot fit any page.
  storage.publish("reminders", "a5", reminder(5, "big", kPageBytes));
  const struct Case {
    const char* uid;
    std::optional<int> limit;
  } cases[] = {{"big", std::nullopt}, {"maps", std::nullopt}, {"maps", 1}};
  // For "big", a0 to a3 fill one page and a4 makes a second, as a5 does not fit beside it; the
  // third read then fails. The six maps form a run of 6 * 240 = 1440 bytes, so the first read
  // fails already, and a limit of 1 does not change that.
  for (const auto& c : cases) {
    DocumentQuery query = remindersOf(c.uid);
    query.orderedBy("at");
    if (c.limit) query.limitedTo(*c.limit);
    std::optional<std::string> token;
    std::string code;
    int pages = 0;
    try {
      do {
        token = storage.query(c.uid, query, token).nextPageToken;
        // Counted only after the query returned, so a read that throws is not included.
        ++pages;
      } while (token && pages < 10);
    } catch (const DocumentStoreError& error) {
      code = error.code();
    }
    EXPECT_EQ(code, "resource-exhausted") << c.uid;
    EXPECT_EQ(pages, std::string(c.uid) == "big" ? 2 : 0) << c.uid;
  }
}

// A token holds the last document's order value: a page ends before documents whose value
// is too long for one, and an answer of nothing but such documents cannot be paged.
TEST_F(QueryPagingTest, APageEndsBeforeOrderValuesTooLongForAToken) {
  const std::string longText(5000, 'x');
  const ordered_json docs[] = {reminder("a", "mixed"), reminder("b" + longText, "mixed"),
                               reminder("c", "mixed")};
  qsizetype allBytes = 0;
  for (size_t i = 0; i < std::size(docs); ++i) {
    storage.publish("reminders", "m" + std::to_string(i), docs[i]);
    storage.publish("reminders", "l" + std::to_string(i), reminder("l" + longText, "long"));
    // Only the three "mixed" documents count towards the page size set below.
    allBytes += qsizetype(docs[i].dump().size());
  }
  // The third document passes the first page, whose last then has too long a value.
  DocumentStorage narrow{db, {}, {.maxPageBytes = allBytes - 1}};
  DocumentQuery mixed = remindersOf("mixed");
  mixed.orderedBy("at");
  const auto first = narrow.query("mixed", mixed);
  // By size the page could end at m1, but its 5001-character value fits no token, so it ends at m0
  // instead. The next read takes m1 and m2 together and needs no token, being the end.
  EXPECT_EQ(idsOf(first), std::vector<std::string>{"m0"});
  ASSERT_TRUE(first.nextPageToken);
  const auto rest = narrow.query("mixed", mixed, first.nextPageToken);
  EXPECT_EQ(idsOf(rest), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_FALSE(rest.nextPageToken);
  DocumentQuery allLong = remindersOf("long");
  allLong.orderedBy("at");
  // Two of these documents are larger than a page, so a page would have to end after one of them,
  // and none has a value that fits a token.
  EXPECT_EQ(errorOf([&] { narrow.query("long", allLong); }), "resource-exhausted");
}

// A second server on the test's database, with pages of `kPageBytes`.
class PagedCloudServerTest : public CloudServerTest {
 protected:
  void SetUp() override {
    // signUp and write come from the base fixture, while the tests use the same login token on the
    // port of m_paged. Both servers therefore need the same database and signing key.
    CloudServerTest::SetUp();
    m_paged = std::make_unique<CloudServer>(CloudServer::Options{.databaseUrl = m_databaseUrl,
                                                                 .signingKey = kTestSigningKey,
                                                                 .mailFolder = m_mail.path(),
                                                                 .passwordIterations = 1000,
                                                                 .nowMs = [this] { return m_now; },
                                                                 .maxAnswerPageBytes = kPageBytes,
                                                                 .largeAnswerRereadMs = kRereadMs});
  }
  // Ten reminders of `uid`, "p0" … "p9" in the order of `at`.
  void writeReminders(const std::string& uid, const std::string& token) {
    // The write sequence runs from 1 to 10. One-digit ids keep the text order equal to the order
    // of `at`.
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(
          write(token, i + 1, setOf("reminders", "p" + std::to_string(i), reminder(i, uid))).status,
          200);
  }
  static ordered_json queryOf(const std::string& uid) {
    return remindersOf(uid).orderedBy("at").toJson();
  }
  static std::vector<std::string> inOrder(int first, int last) {
    std::vector<std::string> ids;
    for (int i = first; i <= last; ++i) ids.push_back("p" + std::to_string(i));
    return ids;
  }

  // Destroyed before the members of the base class, so m_now outlives the server whose nowMs reads
  // it.
  std::unique_ptr<CloudServer> m_paged;
};

TEST_F(PagedCloudServerTest, AQueryRequestFollowsItsPageTokens) {
  const auto [uid, token] = signUp();
  writeReminders(uid, token);
  std::vector<std::string> ids;
  ordered_json request = {{"query", queryOf(uid)}};
  int pages = 0;
  do {
    const auto answer = post(m_paged->port(), "/v1/documents/query", request, token);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    for (const auto& doc : answer.body["docs"]) ids.push_back(doc["id"].get<std::string>());
    ++pages;
    if (!answer.body.contains("nextPageToken")) break;
    // The query stays in the request beside the token, since a token is valid only with the query
    // it came from.
    request["pageToken"] = answer.body["nextPageToken"];
  } while (pages < 10);
  EXPECT_EQ(ids, inOrder(0, 9));
  EXPECT_GT(pages, 2);

  // A text that is no token and a value that is no text must both be refused as the client's
  // mistake.
  for (const ordered_json& bad : {ordered_json("not.a-token"), ordered_json(7)}) {
    const auto refused = post(m_paged->port(), "/v1/documents/query",
                              {{"query", queryOf(uid)}, {"pageToken", bad}}, token);
    EXPECT_EQ(refused.status, 400) << bad.dump();
    EXPECT_EQ(refused.errorCode(), "invalid-argument") << bad.dump();
  }
}

// The answers to a device's listener `target`.
std::optional<ordered_json> answerFor(TestDevice& device, long long target, int ms = 10'000) {
  return device.next(
      [target](const ordered_json& message) {
        const std::string type = message.value("type", "");
        // A message without a target counts as target 0, which no test listens on. Answers to
        // other listeners on the same device are left out too.
        return message.value("target", 0LL) == target &&
               (type == "snapshot" || type == "page" || type == "error");
      },
      ms);
}

// The ids of the answer that starts with the snapshot `message`, asking for each next page;
// every page must carry the first's version.
std::vector<std::string> wholeAnswer(TestDevice& device, long long target, ordered_json message) {
  // On failure the list holds one sentence instead of ids, so the caller's comparison fails and
  // prints the reason. An error message ends here too, as its type is neither "snapshot" nor
  // "page".
  std::vector<std::string> ids;
  const auto version = message["version"];
  for (int pages = 0; pages < 10; ++pages) {
    if (message["type"] != (pages == 0 ? "snapshot" : "page") || message["version"] != version)
      return {"not one answer: " + message.dump().substr(0, 200)};
    for (const auto& doc : message["docs"]) ids.push_back(doc["id"].get<std::string>());
    if (!message.contains("nextPageToken")) return ids;
    device.send({{"type", "page"}, {"target", target}, {"pageToken", message["nextPageToken"]}});
    auto next = answerFor(device, target);
    if (!next) break;
    message = std::move(*next);
  }
  return {"no whole answer"};
}

// A device asks for each page after the first, and gets them as they were with it, whatever
// changed since; the change comes after, in an answer of its own.
TEST_F(PagedCloudServerTest, ADeviceReadsTheNextPagesAsTheyWereWithTheFirst) {
  const auto [uid, token] = signUp();
  writeReminders(uid, token);
  TestDevice device(m_paged->port());
  ASSERT_TRUE(device.hello(token));
  device.send({{"type", "listen"}, {"target", 1}, {"query", queryOf(uid)}});
  const auto first = answerFor(device, 1);
  ASSERT_TRUE(first && first->contains("nextPageToken"));
  EXPECT_EQ(wholeAnswer(device, 1, *first), inOrder(0, 9));

  // A second target keeps this listener's answers apart from those the first one, still active,
  // gets for the same change.
  device.send({{"type", "listen"}, {"target", 2}, {"query", queryOf(uid)}});
  const auto started = answerFor(device, 2);
  ASSERT_TRUE(started && started->contains("nextPageToken"));
  PgConnection db(m_databaseUrl);
  DocumentStorage(db).publish("reminders", "p0", reminder(10, uid));
  // Runs the event loop so the change can reach the server before the next page is asked for; the
  // pages must still show p0 in its old place.
  QTest::qWait(50);
  EXPECT_EQ(wholeAnswer(device, 2, *started), inOrder(0, 9));
  const auto again = answerFor(device, 2);
  ASSERT_TRUE(again);
  // With `at` raised from 0 to 10, p0 moves from the front to the end, behind p9.
  std::vector<std::string> moved = inOrder(1, 9);
  moved.push_back("p0");
  EXPECT_EQ(wholeAnswer(device, 2, *again), moved);
}

// Its documents changing all the time, a listener's answer of several pages still comes
// whole, and is read again (and sent) at most once an interval.
TEST_F(PagedCloudServerTest, AListenerGetsWholeAnswersWhileItsDocumentsKeepChanging) {
  const auto account = signUp();
  const std::string &uid = account.first, &token = account.second;
  writeReminders(uid, token);
  TestDevice device(m_paged->port());
  ASSERT_TRUE(device.hello(token));
  PgConnection db(m_databaseUrl);
  DocumentStorage storage(db);
  int changes = 0;
  QTimer changing;
  // The timer fires only while the event loop runs, so the changes fall within the waits for
  // answers, between one page and the next.
  QObject::connect(&changing, &QTimer::timeout, [&] {
    ++changes;
    // The note's length moves between 180 and 219 bytes while `at` stays 5: each change alters the
    // document but never the order of the ids.
    storage.publish("reminders", "p5", reminder(5, uid, 180 + changes % 40));
  });
  changing.start(10);
  device.send({{"type", "listen"}, {"target", 1}, {"query", queryOf(uid)}});
  int answers = 0;
  QElapsedTimer watching;
  watching.start();
  // The time is checked only between answers, so the last one may finish after the 1500 ms.
  while (watching.elapsed() < 1500) {
    const auto snapshot = answerFor(device, 1, 2000);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(wholeAnswer(device, 1, *snapshot), inOrder(0, 9)) << "answer " << answers;
    ++answers;
  }
  changing.stop();
  EXPECT_GT(changes, 50);
  EXPECT_GE(answers, 2) << "the changes reach the listener";
  // The bound is 1500 / 300 + 2 = 7: five intervals, the answer at the start and one still under
  // way at the end.
  EXPECT_LE(answers, 1500 / kRereadMs + 2) << "a large answer is read once an interval at most";
}

}  // namespace
}  // namespace meridale
