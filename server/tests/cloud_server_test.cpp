/*
 * Drives a cloud server in the test's own process over HTTP and sockets, covering documents and
 * their rules, queries, quotas, bad input, accounts, sign-in throttling and mail budgets. The
 * document tests sign up an anonymous account, pass its identity token with their calls, and
 * compare status, error code and stored data. The server reads its time from m_now, so a test lets
 * hours pass by adding to it. A write needs a sequence number that is new for its client, since a
 * repeated one gets the earlier result. Tests of a special limit start a second server on the same
 * database.
 */
#include "server/cloud_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include "platform/auth/sign_in_throttle.h"
#include "platform/cloud_rules/id_token.h"
#include "server/tests/cloud_server_fixture.h"
#include "tests/support/zone_name_cases.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

TEST_F(CloudServerTest, StoresMergesUpdatesAndRemovesDocuments) {
  const auto [uid, token] = signUp();
  ASSERT_EQ(write(token, 1, setOf("accounts", uid, {{"name", "Ann"}, {"tags", {"a", "b"}}})).status,
            200);
  // A merge leaves the fields it does not name, so name and tags from the first write are still
  // there for the update.
  ordered_json merge = setOf("accounts", uid, {{"prefs", {{"dark", true}}}});
  merge["kind"] = "merge";
  ASSERT_EQ(write(token, 2, merge).status, 200);
  // The operations apply in order: tags [a, b] joined with [c, a] gives [a, b, c], since a is
  // there already, and removing b leaves [a, c]. Removing prefs.dark leaves an empty prefs map
  // behind. The path "a.b" is a single element, so it names a field with a dot in its name and not
  // a field b inside a.
  const ordered_json update = {{"kind", "update"},
                               {"collection", "accounts"},
                               {"id", uid},
                               {"updates",
                                {{{"path", {"tags"}}, {"op", "arrayUnion"}, {"value", {"c", "a"}}},
                                 {{"path", {"tags"}}, {"op", "arrayRemove"}, {"value", {"b"}}},
                                 {{"path", {"prefs", "dark"}}, {"op", "remove"}},
                                 {{"path", {"a.b"}}, {"op", "set"}, {"value", 1}}}}};
  const auto updated = write(token, 3, update);
  ASSERT_EQ(updated.status, 200) << updated.body.dump();

  const auto read = get(token, "accounts", uid);
  ASSERT_EQ(read.status, 200);
  EXPECT_TRUE(read.body["exists"].get<bool>());
  EXPECT_EQ(
      read.body["data"],
      (ordered_json{
          {"name", "Ann"}, {"tags", {"a", "c"}}, {"prefs", ordered_json::object()}, {"a.b", 1}}));
  // The version in a write's answer is the one a later read shows.
  EXPECT_EQ(read.body["version"], updated.body["version"]);

  ASSERT_EQ(write(token, 4, {{"kind", "remove"}, {"collection", "accounts"}, {"id", uid}}).status,
            200);
  EXPECT_FALSE(get(token, "accounts", uid).body["exists"].get<bool>());
  // An update of a missing document fails and creates nothing.
  EXPECT_EQ(write(token, 5, update).errorCode(), "not-found");
  EXPECT_FALSE(get(token, "accounts", uid).body["exists"].get<bool>());
}

// Clients cope with a zone they lack, but the server takes none in a new write.
TEST_F(CloudServerTest, RefusesAnEntityZoneItsDatabaseLacks) {
  const auto [uid, token] = signUp();
  // The uid is copied into owner because clang 14 cannot capture a structured binding.
  const auto entityIn = [owner = uid](const std::string& zone) {
    return ordered_json{{"owner", owner},
                        {"users", {owner}},
                        {"userLocation", {{"type", "timezone"}, {"timezone", zone}}}};
  };
  // The id takes the number before the write raises it: the first case uses e0 with sequence 1,
  // the fifth e4 with sequence 5. Both updates at the end work on e4, so the fifth case has to be
  // a zone the database knows; an update of a missing document would fail with not-found.
  int sequence = 0;
  for (const test::ZoneNameCase& c : test::zoneNameCases()) {
    SCOPED_TRACE(c.label);
    const std::string id = "e" + std::to_string(sequence);
    const auto answer = write(token, ++sequence, setOf("entities", id, entityIn(c.name)));
    // Read back in each case, so a refused write must also have stored nothing.
    EXPECT_EQ(get(token, "entities", id).body["exists"].get<bool>(), c.known);
    if (c.known) {
      EXPECT_EQ(answer.status, 200) << answer.body.dump();
      continue;
    }
    EXPECT_EQ(answer.errorCode(), "invalid-argument");
    const std::string message = answer.body["error"].value("message", "");
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(message.rfind("Unknown time zone in userLocation.timezone: \"", 0), 0u) << message;
    // The bound keeps the message short however long the refused name is.
    EXPECT_LT(message.size(), 200u);
  }
  // An update into such a zone is refused; one that leaves a stored zone as it was passes.
  const ordered_json moveToMars = {
      {"kind", "update"},
      {"collection", "entities"},
      {"id", "e4"},
      {"updates", {{{"path", {"userLocation", "timezone"}}, {"op", "set"}, {"value", "Mars/A"}}}}};
  EXPECT_EQ(write(token, ++sequence, moveToMars).errorCode(), "invalid-argument");
  const ordered_json rename = {
      {"kind", "update"},
      {"collection", "entities"},
      {"id", "e4"},
      {"updates", {{{"path", {"name"}}, {"op", "set"}, {"value", "Kai"}}}}};
  EXPECT_EQ(write(token, ++sequence, rename).status, 200);
}

TEST_F(CloudServerTest, QueriesFilterOrderAndLimit) {
  const auto [uid, token] = signUp();
  for (int i = 0; i < 4; ++i)
    write(token, i + 1,
          setOf("reminders", "r" + std::to_string(i),
                {{"userId", uid}, {"at", 10 - i}, {"kind", i % 2 ? "odd" : "even"}}));
  // The reminders r0 to r3 have at 10, 9, 8, 7 and alternate between even and odd. Leaving out the
  // odd ones keeps r0 at 10 and r2 at 8, and ascending order puts r2 first, the reverse of the
  // order they were written in. The limit of 5 cuts nothing here.
  const ordered_json query = {{"collection", "reminders"},
                              {"filters",
                               {{{"field", "userId"}, {"op", "=="}, {"value", uid}},
                                {{"field", "kind"}, {"op", "!="}, {"value", "odd"}}}},
                              {"orderBy", "at"},
                              {"limit", 5}};
  const auto answer = post(port(), "/v1/documents/query", {{"query", query}}, token);
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  ASSERT_EQ(answer.body["docs"].size(), 2u);
  EXPECT_EQ(answer.body["docs"][0]["id"], "r2");
  EXPECT_EQ(answer.body["docs"][1]["id"], "r0");
}

// PostgreSQL takes no NUL in text, and libpq would cut a parameter at one: a query holding
// one is the client's error, not the database's, and the query after it is answered as before.
TEST_F(CloudServerTest, RefusesANulInAQueryAsInvalidArgument) {
  const auto [uid, token] = signUp();
  // Each case carries this filter, which confines the query to the caller's own reminders. The
  // rules then have no reason to refuse it, and the NUL is what the answer is about.
  const ordered_json mine = {{"field", "userId"}, {"op", "=="}, {"value", uid}};
  // The lengths are given because a std::string made from the literal alone would end at the NUL.
  // It sits in turn in a compared value, a field name, an array element and the field to order by.
  const ordered_json nulParts[] = {
      {{"filters", {mine, {{"field", "kind"}, {"op", "=="}, {"value", std::string("a\0b", 3)}}}}},
      {{"filters", {mine, {{"field", std::string("ki\0nd", 5)}, {"op", "=="}, {"value", "odd"}}}}},
      {{"filters",
        {mine, {{"field", "tags"}, {"op", "array-contains"}, {"value", std::string("\0", 1)}}}}},
      {{"filters", {mine}}, {"orderBy", std::string("at\0tacker", 9)}}};
  for (const auto& parts : nulParts) {
    ordered_json query = {{"collection", "reminders"}};
    // Adds the case's keys to the base query: filters in each case, and orderBy in the last.
    query.update(parts);
    const auto answer = post(port(), "/v1/documents/query", {{"query", query}}, token);
    EXPECT_EQ(answer.status, 400) << answer.body.dump();
    EXPECT_EQ(answer.errorCode(), "invalid-argument") << parts.dump();
  }
  const ordered_json query = {{"collection", "reminders"}, {"filters", {mine}}};
  EXPECT_EQ(post(port(), "/v1/documents/query", {{"query", query}}, token).status, 200);
}

TEST_F(CloudServerTest, AWritePastTheAccountsQuotaIsRefusedAndAnothersIsNot) {
  // Runs beside the fixture's server on the same database and key, so accounts made through
  // m_server are good here too.
  CloudServer limited(CloudServer::Options{.databaseUrl = m_databaseUrl,
                                           .signingKey = kTestSigningKey,
                                           .mailFolder = m_mail.path(),
                                           .passwordIterations = 1000,
                                           .nowMs = [this] { return m_now; },
                                           .documentQuota = {.maxDocuments = 2}});
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  const auto writeTo = [&](const std::string& token, long long sequence, const ordered_json& w) {
    return post(limited.port(), "/v1/documents/write",
                {{"clientId", "c"}, {"sequence", sequence}, {"write", w}}, token);
  };
  ASSERT_EQ(writeTo(aliceToken, 1, setOf("reminders", "r1", {{"userId", alice}})).status, 200);
  ASSERT_EQ(writeTo(aliceToken, 2, setOf("reminders", "r2", {{"userId", alice}})).status, 200);
  // With r1 and r2 stored, the quota of 2 is full. Removing r1 brings the count down to 1, and r3
  // then fits. It goes out again with sequence 5, as a new write and not as a repeat of 3.
  const auto refused = writeTo(aliceToken, 3, setOf("reminders", "r3", {{"userId", alice}}));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.errorCode(), "resource-exhausted");
  EXPECT_EQ(writeTo(bobToken, 1, setOf("reminders", "b1", {{"userId", bob}})).status, 200);
  ASSERT_EQ(writeTo(aliceToken, 4, {{"kind", "remove"}, {"collection", "reminders"}, {"id", "r1"}})
                .status,
            200);
  EXPECT_EQ(writeTo(aliceToken, 5, setOf("reminders", "r3", {{"userId", alice}})).status, 200);
}

TEST_F(CloudServerTest, RulesHoldAgainstAnotherUsersValidToken) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  // Bob's documents give each rule something to guard: his account, an entity under his own uid, a
  // reminder that names him, and an entity he owns and shares with Alice.
  ASSERT_EQ(write(bobToken, 1, setOf("accounts", bob, {{"name", "Bob"}})).status, 200);
  ASSERT_EQ(write(bobToken, 2, setOf("entities", bob, {{"name", "Bob's own"}})).status, 200);
  ASSERT_EQ(write(bobToken, 3, setOf("reminders", "rb", {{"userId", bob}})).status, 200);
  ASSERT_EQ(
      write(bobToken, 4, setOf("entities", "shared", {{"owner", bob}, {"users", {alice}}})).status,
      200);

  // The first three belong to Bob by their id or their userId. The fourth opens to Alice because
  // its users list names her.
  EXPECT_EQ(get(aliceToken, "accounts", bob).errorCode(), "permission-denied");
  EXPECT_EQ(get(aliceToken, "entities", bob).errorCode(), "permission-denied");
  EXPECT_EQ(get(aliceToken, "reminders", "rb").errorCode(), "permission-denied");
  EXPECT_EQ(get(aliceToken, "entities", "shared").status, 200);
  // A query is refused as a whole, not cut down to what the caller may see: the unfiltered one
  // over entities would also match the shared entity, which Alice can read by its id.
  const ordered_json bobsReminders = {
      {"collection", "reminders"},
      {"filters", {{{"field", "userId"}, {"op", "=="}, {"value", bob}}}}};
  EXPECT_EQ(post(port(), "/v1/documents/query", {{"query", bobsReminders}}, aliceToken).errorCode(),
            "permission-denied");
  EXPECT_EQ(
      post(port(), "/v1/documents/query", {{"query", {{"collection", "entities"}}}}, aliceToken)
          .errorCode(),
      "permission-denied");

  EXPECT_EQ(write(aliceToken, 1, setOf("accounts", bob, {{"name", "Mallory"}})).errorCode(),
            "permission-denied");
  EXPECT_EQ(write(aliceToken, 2, {{"kind", "remove"}, {"collection", "accounts"}, {"id", bob}})
                .errorCode(),
            "permission-denied");
  // After this update the reminder would name Alice as its user, so a check of the result alone
  // would let it pass; the stored document has to count too.
  EXPECT_EQ(write(aliceToken, 3,
                  {{"kind", "update"},
                   {"collection", "reminders"},
                   {"id", "rb"},
                   {"updates", {{{"path", {"userId"}}, {"op", "set"}, {"value", alice}}}}})
                .errorCode(),
            "permission-denied");
  // A user an entity is shared with cannot take it over or delete it.
  EXPECT_EQ(
      write(aliceToken, 4, setOf("entities", "shared", {{"owner", alice}, {"users", {alice}}}))
          .errorCode(),
      "permission-denied");
  EXPECT_EQ(write(aliceToken, 5, {{"kind", "remove"}, {"collection", "entities"}, {"id", "shared"}})
                .errorCode(),
            "permission-denied");
  // It changes the entity, not who shares it.
  EXPECT_EQ(write(aliceToken, 6,
                  setOf("entities", "shared", {{"owner", bob}, {"users", {alice, "mallory"}}}))
                .errorCode(),
            "permission-denied");
  // Owner and users are sent as they stand and only the name is new, so this write passes where
  // the ones before it did not.
  EXPECT_EQ(
      write(aliceToken, 7,
            setOf("entities", "shared", {{"owner", bob}, {"users", {alice}}, {"name", "Porto"}}))
          .status,
      200);
  // The refusals must leave no trace either: Bob's name is unchanged and the shared entity is
  // still there.
  EXPECT_EQ(get(bobToken, "accounts", bob).body["data"], (ordered_json{{"name", "Bob"}}));
  EXPECT_TRUE(get(bobToken, "entities", "shared").body["exists"].get<bool>());

  TestDevice device(port());
  ASSERT_TRUE(device.hello(aliceToken));
  // A refused listen is answered with its own target, which tells the client which of its listens
  // failed.
  device.send({{"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", bob}});
  const auto refused = device.next("error");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["code"], "permission-denied");
  EXPECT_EQ((*refused)["target"], 1);
}

TEST_F(CloudServerTest, RefusesForgedExpiredAndForeignTokens) {
  const auto [uid, token] = signUp();
  std::string forged = token;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  // The claims count in seconds and the test clock in milliseconds. An exp 600 seconds ahead makes
  // sure that none of the tokens signed here is refused for its age.
  const qint64 nowS = m_now / 1000;
  const ordered_json claims = {{"iss", CloudServer::kIssuer}, {"sub", uid}, {"exp", nowS + 600}};
  // Good claims under a key that is not the server's.
  const std::string otherKey = IdToken::sign(claims, QByteArray(32, 'x'));
  ordered_json embeddedClaims = claims;
  // Signed with the server's own key, so the signature holds and the issuer has to be checked
  // apart from it.
  embeddedClaims["iss"] = "meridale-embedded-auth";
  const std::string otherIssuer = IdToken::sign(embeddedClaims, kTestSigningKey);
  ordered_json strangerClaims = claims;
  // Signed with the right key and in date, but no account has this uid: the signature does not
  // replace looking up the account.
  strangerClaims["sub"] = "nobody-has-this-uid";
  const std::string unknownUser = IdToken::sign(strangerClaims, kTestSigningKey);

  // Each token is tried on a read, a write and a socket's hello, since all three are ways in and
  // have to refuse it alike.
  for (const auto& bad : {forged, otherKey, otherIssuer, unknownUser, std::string("x.y.z")}) {
    EXPECT_EQ(get(bad, "accounts", uid).status, 401) << bad;
    EXPECT_EQ(write(bad, 1, setOf("accounts", uid, {{"a", 1}})).errorCode(), "unauthenticated");
    TestDevice device(port());
    device.send({{"type", "hello"}, {"token", bad}, {"clientId", "c"}});
    EXPECT_TRUE(device.next("error"));
  }
  // No token at all gets the same code as a bad one.
  EXPECT_EQ(write(std::string(), 1, setOf("accounts", uid, {{"a", 1}})).errorCode(),
            "unauthenticated");

  // Two hours are 7,200,000 ms on the test clock, which is past the life of the identity token.
  m_now += 2 * 3600 * 1000;
  EXPECT_EQ(get(token, "accounts", uid).status, 401);
  // The session renews it.
  const auto renewed = post(port(), "/v1/auth/anonymous", ordered_json::object());
  // This token belongs to a new account and was issued on the moved clock. It is accepted, so the
  // 401 before it comes from the old token's age and not from the jump in time.
  EXPECT_EQ(get(renewed.body["idToken"].get<std::string>(), "accounts",
                renewed.body["user"]["uid"].get<std::string>())
                .status,
            200);
}

TEST_F(CloudServerTest, ListenersSeeWritesAndConfirmationsCarrySequences) {
  const auto [uid, token] = signUp();
  TestDevice device(port());
  ASSERT_TRUE(device.hello(token));
  device.send({{"type", "listen"}, {"target", 7}, {"collection", "accounts"}, {"id", uid}});
  // Nothing is stored at the account yet, and the listen is still answered, with a snapshot that
  // says so.
  const auto first = device.next("snapshot");
  ASSERT_TRUE(first);
  EXPECT_FALSE((*first)["exists"].get<bool>());
  const ordered_json query = {{"collection", "reminders"},
                              {"filters", {{{"field", "userId"}, {"op", "=="}, {"value", uid}}}}};
  device.send({{"type", "listen"}, {"target", 8}, {"query", query}});
  // The query's first result is taken before any write, so that the later waits meet the snapshots
  // the writes cause.
  ASSERT_TRUE(device.next("snapshot"));

  // The message names no client, since the hello did that for the whole connection. The ack
  // repeats the sequence, by which the client matches it to its write.
  device.send({{"type", "write"}, {"sequence", 1}, {"write", setOf("accounts", uid, {{"n", 1}})}});
  const auto ack = device.next("ack");
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["sequence"], 1);
  EXPECT_FALSE(ack->contains("error"));
  const auto changed = device.next("snapshot");
  ASSERT_TRUE(changed);
  // Target 7 listens to the document that was written; target 8 asks for reminders, so this write
  // is no news to it.
  EXPECT_EQ((*changed)["target"], 7);
  EXPECT_EQ((*changed)["data"], (ordered_json{{"n", 1}}));

  // Another device of the same user writes over HTTP; the query listener hears it.
  ASSERT_EQ(write(token, 1, setOf("reminders", "r1", {{"userId", uid}}), "client-2").status, 200);
  const auto queried = device.next("snapshot");
  ASSERT_TRUE(queried);
  EXPECT_EQ((*queried)["target"], 8);
  EXPECT_EQ((*queried)["docs"].size(), 1u);
}

TEST_F(CloudServerTest, AppliesAWriteSentAgainOnce) {
  const auto [uid, token] = signUp();
  const auto first = write(token, 1, setOf("accounts", uid, {{"n", 1}}));
  ASSERT_EQ(first.status, 200);
  // Same client and same sequence, but other data: the answer is the first write's, with n = 1 and
  // its version, and n = 2 is not stored. A client whose confirmation got lost can therefore send
  // again without writing twice.
  const auto again = write(token, 1, setOf("accounts", uid, {{"n", 2}}));
  ASSERT_EQ(again.status, 200);
  EXPECT_TRUE(again.body["replayed"].get<bool>());
  EXPECT_EQ(again.body["data"], (ordered_json{{"n", 1}}));
  EXPECT_EQ(again.body["version"], first.body["version"]);
  // Another client's sequence numbers are its own.
  EXPECT_FALSE(
      write(token, 1, setOf("accounts", uid, {{"n", 3}}), "client-2").body["replayed"].get<bool>());
}

// One request the server has to refuse. The body is text and not a JSON value, because one of the
// cases does not parse; the name becomes part of the test's name, where GoogleTest takes letters,
// digits and underscores.
struct BadRequest {
  const char* name;
  std::string body;
};

class CloudServerBadInputTest : public CloudServerTest,
                                public testing::WithParamInterface<BadRequest> {};

// Wraps the number 1 in as many maps as asked: nested(2) gives {"a":{"a":1}}.
std::string nested(int depth) {
  std::string data;
  for (int i = 0; i < depth; ++i) data += "{\"a\":";
  data += "1";
  for (int i = 0; i < depth; ++i) data += "}";
  return data;
}

// Puts a write, given as JSON text, into a request whose client id and sequence are valid, so that
// a refusal comes from the write itself.
std::string writeBody(const std::string& write) {
  return R"({"clientId":"c","sequence":1,"write":)" + write + "}";
}

TEST_P(CloudServerBadInputTest, AnswersInvalidArgumentAndChangesNothing) {
  const auto [uid, token] = signUp();
  // The cases are listed before any account exists, so they say UID where its uid belongs. The
  // loop replaces each one and searches from the start again, which needs a uid that does not
  // contain UID itself.
  std::string body = GetParam().body;
  for (auto at = body.find("UID"); at != std::string::npos; at = body.find("UID"))
    body.replace(at, 3, uid);
  // The bytes go out as they are, since a body built from a JSON value could not be malformed.
  const auto answer =
      postRaw(port(), "/v1/documents/write", QByteArray::fromStdString(body), token);
  EXPECT_EQ(answer.status, 400) << answer.body.dump();
  EXPECT_EQ(answer.errorCode(), "invalid-argument");
  // This read shows both that the server still answers the same token and that nothing was stored
  // at the account.
  const auto read = get(token, "accounts", uid);
  ASSERT_EQ(read.status, 200);
  EXPECT_FALSE(read.body["exists"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloudServerBadInputTest,
    testing::Values(
        BadRequest{"MalformedJson", R"({"clientId":"c","sequence":1,"write":{"kind":)"},
        BadRequest{"NotAMap", "[1,2]"},
        BadRequest{"DocumentOverLimit",
                   writeBody(R"({"kind":"set","collection":"accounts","id":"UID","data":{"x":")" +
                             std::string(1024 * 1024, 'x') + "\"}}")},
        BadRequest{"DeepNesting",
                   writeBody(R"({"kind":"set","collection":"accounts","id":"UID","data":)" +
                             nested(200) + "}")},
        BadRequest{"DocumentTooDeep",
                   writeBody(R"({"kind":"set","collection":"accounts","id":"UID","data":)" +
                             nested(21) + "}")},
        BadRequest{"UnknownKind",
                   writeBody(R"({"kind":"increment","collection":"accounts","id":"UID"})")},
        BadRequest{
            "UnknownUpdateOp",
            writeBody(
                R"({"kind":"update","collection":"accounts","id":"UID","updates":[{"path":["a"],"op":"increment","value":1}]})")},
        BadRequest{
            "InvalidPath",
            writeBody(R"({"kind":"set","collection":"accounts","id":"UID/../x","data":{}})")},
        BadRequest{"IdPastTheLimit", writeBody(R"({"kind":"set","collection":"accounts","id":")" +
                                               std::string(1501, 'i') + R"(","data":{}})")},
        BadRequest{
            "ClientIdPastTheLimit",
            R"({"clientId":")" + std::string(129, 'c') +
                R"(","sequence":1,"write":{"kind":"set","collection":"accounts","id":"UID","data":{}}})"},
        BadRequest{
            "InvalidFieldPath",
            writeBody(
                R"({"kind":"update","collection":"accounts","id":"UID","updates":[{"path":[],"op":"set","value":1}]})")},
        BadRequest{
            "SequenceNotANumber",
            R"({"clientId":"c","sequence":"1","write":{"kind":"set","collection":"accounts","id":"UID","data":{}}})"},
        BadRequest{
            "NulInText",
            writeBody(
                R"({"kind":"set","collection":"accounts","id":"UID","data":{"a":"x\u0000y"}})")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudServerTest, UnknownOperationsAndBadSocketMessagesLeaveTheServerUp) {
  const auto [uid, token] = signUp();
  EXPECT_EQ(post(port(), "/v1/documents/explode", ordered_json::object(), token).errorCode(),
            "invalid-argument");
  EXPECT_EQ(post(port(), "/v1/auth/impersonate", ordered_json::object()).errorCode(),
            "invalid-argument");
  TestDevice device(port());
  ASSERT_TRUE(device.hello(token));
  // All of these go over one connection, so each has to leave it usable for the next. They run
  // from text that is no JSON, over messages that lack needed fields, to a write into a collection
  // with a slash in its name.
  for (
      const char* text :
      {"not json", "[]", R"({"type":"fly"})", R"({"type":"listen"})",
       R"({"type":"listen","target":1,"query":{"collection":"reminders","filters":[{"op":"<"}]}})",
       R"({"type":"write","sequence":1,"write":{"kind":"set","collection":"a/b","id":"c","data":{}}})"}) {
    device.sendText(text);
    // A refused write is answered with an ack that holds the error, so the last text, the one that
    // contains "write", waits for an ack and the others for an error message.
    const auto error = device.next(
        text[0] == '{' && std::string(text).find("write") != std::string::npos ? "ack" : "error");
    ASSERT_TRUE(error) << text;
  }
  EXPECT_EQ(get(token, "accounts", uid).status, 200);
}

TEST_F(CloudServerTest, EmailAccountsFollowTheAuthRules) {
  const ordered_json credentials = {{"email", "Ann@Example.org"}, {"password", "secret-1"}};
  const auto created = post(port(), "/v1/auth/signUp", credentials);
  ASSERT_EQ(created.status, 200) << created.body.dump();
  EXPECT_TRUE(created.body["isNewUser"].get<bool>());
  EXPECT_EQ(post(port(), "/v1/auth/signUp", credentials).errorCode(), "email-already-in-use");
  EXPECT_EQ(post(port(), "/v1/auth/signUp", {{"email", "b@example.org"}, {"password", "123"}})
                .errorCode(),
            "weak-password");

  const auto wrong =
      post(port(), "/v1/auth/signIn", {{"email", "ann@example.org"}, {"password", "nope-nope"}});
  const auto unknown =
      post(port(), "/v1/auth/signIn", {{"email", "who@example.org"}, {"password", "nope-nope"}});
  EXPECT_EQ(wrong.errorCode(), "INVALID_LOGIN_CREDENTIALS");
  // The whole bodies have to match, so that nobody can learn from the answer whether an address
  // has an account.
  EXPECT_EQ(unknown.body, wrong.body);

  const auto signedIn = post(port(), "/v1/auth/signIn", credentials);
  ASSERT_EQ(signedIn.status, 200);
  // This is the account's second session; the sign-up made the first. Proving the address below
  // keeps this one and ends the other.
  const std::string session = signedIn.body["sessionToken"].get<std::string>();
  const std::string uid = signedIn.body["user"]["uid"].get<std::string>();
  EXPECT_EQ(uid, created.body["user"]["uid"]);
  EXPECT_EQ(signedIn.body["user"]["email"], "ann@example.org");

  // Verification: the message lands in the mail folder with its code.
  ASSERT_EQ(post(port(), "/v1/auth/sendVerification", {{"sessionToken", session}}).status, 200);
  // A single file also means that the sign-up and the failed sign-ins sent no mail.
  const auto mails = QDir(m_mail.path()).entryList(QDir::Files);
  ASSERT_EQ(mails.size(), 1);
  QFile mail(m_mail.filePath(mails.front()));
  ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(mail.readAll());
  const QString code = text.section("oobCode=", 1).section('\n', 0, 0).trimmed();
  ASSERT_FALSE(code.isEmpty());
  // Applied from this device: a first proof of the address ends only the other sessions.
  EXPECT_EQ(
      post(port(), "/v1/auth/applyCode", {{"code", code.toStdString()}, {"sessionToken", session}})
          .status,
      200);
  // A code works once, so its second use is refused although it was good a moment ago.
  EXPECT_EQ(post(port(), "/v1/auth/applyCode", {{"code", code.toStdString()}}).errorCode(),
            "invalid-action-code");
  EXPECT_TRUE(post(port(), "/v1/auth/token", {{"sessionToken", session}})
                  .body["user"]["emailVerified"]
                  .get<bool>());
  EXPECT_EQ(
      post(port(), "/v1/auth/token", {{"sessionToken", created.body["sessionToken"]}}).errorCode(),
      "user-not-found")
      << "the sign-up's session outlived the first proof";

  // Deletion needs a recent sign-in, then ends every token of the account.
  m_now += 10 * 60 * 1000;
  // Ten minutes after its sign-in the session no longer counts as recent. Reauthenticating makes
  // it recent again without opening a new one, which is why the same session token then deletes
  // the account.
  EXPECT_EQ(post(port(), "/v1/auth/delete", {{"sessionToken", session}}).errorCode(),
            "requires-recent-login");
  ASSERT_EQ(
      post(port(), "/v1/auth/reauthenticate",
           {{"sessionToken", session}, {"email", "ann@example.org"}, {"password", "secret-1"}})
          .status,
      200);
  // Fetched right before the deletion with the clock standing still, so its refusal afterwards
  // cannot come from its age.
  const std::string fresh = post(port(), "/v1/auth/token", {{"sessionToken", session}})
                                .body["idToken"]
                                .get<std::string>();
  ASSERT_EQ(post(port(), "/v1/auth/delete", {{"sessionToken", session}}).status, 200);
  EXPECT_EQ(get(fresh, "accounts", uid).status, 401);
  EXPECT_EQ(post(port(), "/v1/auth/token", {{"sessionToken", session}}).errorCode(),
            "user-not-found");

  // An anonymous account has no sign-in to repeat: it is deletable however old its session.
  const std::string guest = post(port(), "/v1/auth/anonymous", ordered_json::object())
                                .body["sessionToken"]
                                .get<std::string>();
  m_now += 10 * 60 * 1000;
  EXPECT_EQ(post(port(), "/v1/auth/delete", {{"sessionToken", guest}}).status, 200);
}

// A request sent from `source`, a loopback address of the test's choice.
HttpAnswer postFrom(const char* source, quint16 port, const std::string& path,
                    const ordered_json& body) {
  QTcpSocket socket;
  socket.bind(QHostAddress(source));
  socket.connectToHost(QHostAddress::LocalHost, port);
  // A failed connection gives a default answer and no test failure here, so checking is up to the
  // caller.
  if (!socket.waitForConnected(5000)) return {};
  return postOn(socket, path, body);
}

// The email is fixed, so calls from different sources all count against the same account.
HttpAnswer signInFrom(const char* source, quint16 port, const std::string& password) {
  return postFrom(source, port, "/v1/auth/signIn",
                  {{"email", "ann@example.org"}, {"password", password}});
}

// The code of the one action mail that arrived, which it takes away.
std::string takeMailedCode(const QTemporaryDir& folder) {
  const auto mails = QDir(folder.path()).entryList(QDir::Files);
  // GoogleTest's ASSERT macros work only in functions that return void, so this one records the
  // failure and returns an empty code.
  EXPECT_EQ(mails.size(), 1);
  if (mails.isEmpty()) return {};
  QFile mail(folder.filePath(mails.front()));
  if (!mail.open(QIODevice::ReadOnly)) return {};
  const std::string code = QString::fromUtf8(mail.readAll())
                               .section("oobCode=", 1)
                               .section('\n', 0, 0)
                               .trimmed()
                               .toStdString();
  // Taken away so that the next call finds a single mail again and cannot pick up a code already
  // used.
  mail.remove();
  return code;
}

TEST_F(CloudServerTest, WrongPasswordsBackOffPerSourceAndTheCeilingHoldsOnlyStrangeSources) {
  ASSERT_EQ(
      post(port(), "/v1/auth/signUp", {{"email", "ann@example.org"}, {"password", "secret-1"}})
          .status,
      200);
  // One wrong password an hour from one address, for a day: that address waits, the owner never.
  for (int hour = 0; hour < 24; ++hour) {
    // The first guess comes at once and the other 23 an hour apart, so the last one is fresh when
    // the right password is tried.
    if (hour > 0) m_now += 3600'000;
    signInFrom("127.0.0.2", port(), "guess");
  }
  // The password is right this time, so the refusal comes from the wait this address has earned
  // and not from the credentials.
  const HttpAnswer waiting = signInFrom("127.0.0.2", port(), "secret-1");
  EXPECT_EQ(waiting.status, 429);
  EXPECT_EQ(waiting.errorCode(), "sign-in-locked");
  EXPECT_GT(waiting.body["error"].value("retryAfterSeconds", 0), 0) << waiting.body.dump();
  const HttpAnswer owner = signInFrom("127.0.0.1", port(), "secret-1");
  EXPECT_EQ(owner.status, 200);

  // Guesses spread over many addresses meet the account's ceiling, which holds an address new
  // to the account, but not one that signed in to it before.
  m_now += SignInThrottle::kAccountWindowMs;
  for (int i = 0; i < SignInThrottle::kAccountFailuresPerHour; ++i)
    EXPECT_EQ(signInFrom(("127.0.1." + std::to_string(i + 1)).c_str(), port(), "guess").errorCode(),
              "INVALID_LOGIN_CREDENTIALS")
        << i;
  const HttpAnswer locked = signInFrom("127.0.0.3", port(), "secret-1");
  EXPECT_EQ(locked.errorCode(), "sign-in-locked");
  // The clock stands still during the guesses, so the whole window is left to wait.
  EXPECT_EQ(locked.body["error"].value("retryAfterSeconds", 0),
            SignInThrottle::kAccountWindowMs / 1000);
  EXPECT_EQ(signInFrom("127.0.0.1", port(), "secret-1").status, 200)
      << "strangers' guesses locked the owner out of an address it signed in from";
  EXPECT_EQ(post(port(), "/v1/auth/reauthenticate",
                 {{"sessionToken", owner.body.value("sessionToken", std::string())},
                  {"email", "ann@example.org"},
                  {"password", "secret-1"}})
                .status,
            200)
      << "strangers' guesses locked the owner out of their own session";

  // A confirmed reset lifts the lock, and only the address that made it stays trusted.
  ASSERT_EQ(
      postFrom("127.0.0.3", port(), "/v1/auth/sendReset", {{"email", "ann@example.org"}}).status,
      200);
  ASSERT_EQ(postFrom("127.0.0.3", port(), "/v1/auth/confirmReset",
                     {{"code", takeMailedCode(m_mail)}, {"newPassword", "secret-2"}})
                .status,
            200);
  // The clock has not moved since the account was locked, and this address had never signed in to
  // it, so it is the reset that lets it in.
  EXPECT_EQ(signInFrom("127.0.0.2", port(), "secret-2").status, 200);
  m_now += SignInThrottle::kAccountWindowMs;
  // A second round from addresses not used before fills the ceiling again, now under the new
  // password.
  for (int i = 0; i < SignInThrottle::kAccountFailuresPerHour; ++i)
    signInFrom(("127.0.2." + std::to_string(i + 1)).c_str(), port(), "guess");
  EXPECT_EQ(signInFrom("127.0.0.3", port(), "secret-2").status, 200);
  EXPECT_EQ(signInFrom("127.0.0.1", port(), "secret-2").errorCode(), "sign-in-locked")
      << "trust that came from the old password outlived the reset";
}

TEST_F(CloudServerTest, MailsComeOutOfASourcesAndTheServersHourlyBudgets) {
  // A server of its own with room for 30 mails an hour, few enough for the test to spend them all.
  CloudServer limited(CloudServer::Options{.databaseUrl = m_databaseUrl,
                                           .signingKey = kTestSigningKey,
                                           .mailFolder = m_mail.path(),
                                           .passwordIterations = 1000,
                                           .mailsPerHour = 30,
                                           .nowMs = [this] { return m_now; }});
  // Each request names a new address that has no account. It is answered with 200 all the same and
  // still counts against the budgets.
  const auto reset = [&](const char* source, int n) {
    return postFrom(source, limited.port(), "/v1/auth/sendReset",
                    {{"email", "made-up-" + std::to_string(n) + "@example.org"}});
  };
  int n = 0;
  // The first source spends its whole budget, and the second then makes up the rest to 30. That
  // rest has to fit into one source's budget, so kMailsPerSourcePerHour must be at least 15, and
  // below 30 for the second source to send anything.
  for (int i = 0; i < SignInThrottle::kMailsPerSourcePerHour; ++i)
    ASSERT_EQ(reset("127.0.0.2", n++).status, 200) << i;
  // A refused request takes nothing from the server's budget, or the second source could not bring
  // the total to 30.
  const HttpAnswer spent = reset("127.0.0.2", n++);
  EXPECT_EQ(spent.status, 429);
  EXPECT_EQ(spent.errorCode(), "mail-limit-reached");
  // No time has passed since the first mail, so a full hour is left: 3600 seconds, which the
  // message gives as 60 minutes.
  EXPECT_EQ(spent.body["error"].value("retryAfterSeconds", 0), 3600);
  EXPECT_EQ(spent.body["error"].value("message", ""),
            "Too many emails were asked for in the last hour. Try again in 60 minutes.");

  // Another source has a budget of its own, until all sources together spend the server's.
  for (int i = SignInThrottle::kMailsPerSourcePerHour; i < 30; ++i)
    ASSERT_EQ(reset("127.0.0.3", n++).status, 200) << i;
  // This source has sent nothing so far, so only the server's total can refuse it. An hour later
  // that total is free again and the same source gets through.
  EXPECT_EQ(reset("127.0.0.4", n++).errorCode(), "mail-limit-reached");
  m_now += 3600'000;
  EXPECT_EQ(reset("127.0.0.4", n++).status, 200);
}

}  // namespace
}  // namespace meridale
