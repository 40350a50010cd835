/*
 * Checks the REST place-search client from outside, by what a loopback server receives and by the
 * places or the PlaceSearchError that come back. Successful searches run through runTask, while
 * failing ones go through failureKind, which reduces the exception to its kind. The cases cover
 * both request forms, rows that cannot be read, the kinds of failure, the address rules and the
 * deadline.
 */
#include "app/services/place_search/supabase_geo_names_client.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTest>

#include "app/services/place_search/tests/fake_rest_server.h"
#include "packages/zones/zone_database.h"
#include "tests/support/run_task.h"

using namespace meridale;
using namespace std::chrono_literals;
using meridale::test::failureAs;
using meridale::test::FakeRestServer;
using meridale::test::outcomeOf;
using meridale::test::runTask;
using Kind = PlaceSearchError::Kind;

namespace {

// The middle row has no coordinates or zone and should be dropped. The last gives its country as
// "cou_name_en" where the first uses "country", and both have to be understood.
constexpr const char* kRows = R"([
  {"geoname_id": 5128581, "name": "New York City", "country": "United States",
   "country_code": "US", "latitude": 40.71427, "longitude": -74.00597,
   "timezone": "America/New_York", "intermediate_names": ["New York"],
   "alternate_names": ["New York City"]},
  {"geoname_id": 1, "name": "No zone", "country_code": "US"},
  {"geoname_id": 2988507, "name": "Paris", "cou_name_en": "France", "country_code": "FR",
   "latitude": 48.85341, "longitude": 2.3488, "timezone": "Europe/Paris"}
])";

// The client has to be owned by a shared_ptr, because its searches call shared_from_this.
std::shared_ptr<SupabaseGeoNamesClient> clientFor(const QString& url,
                                                  std::chrono::milliseconds timeout = 5s) {
  return std::make_shared<SupabaseGeoNamesClient>(url.toStdString(), "anon-key", "search_geonames",
                                                  "search_geonames_from_coordinates", "all",
                                                  timeout);
}

// A task that succeeds, or fails with another exception, fails the test at the EXPECT. The refused
// returned then is only a filler.
Kind failureKind(QCoro::Task<std::vector<GeoNameModel>> task) {
  const auto error = failureAs<PlaceSearchError>(outcomeOf(std::move(task)).failure);
  EXPECT_TRUE(error);
  return error ? error->kind() : Kind::refused;
}

TEST(SupabaseGeoNamesClient, SendsANameSearchAsOneEncodedGetWithTheKey) {
  FakeRestServer server;
  // The extra slash checks that the path below still begins with a single one.
  auto client = clientFor(server.url() + "/");
  runTask(client->searchByName("  New York ", 20));
  // Sent raw, "&" would start another argument and "#" would end the query. Exactly two argument
  // names show that both were escaped.
  runTask(client->searchByName("A&b=c #1", 5));

  ASSERT_EQ(server.requests.size(), 2u);
  const auto& first = server.requests[0];
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.path, "/rest/v1/rpc/search_geonames");
  EXPECT_EQ(first.argument("search_text"), "new york");
  EXPECT_EQ(first.argument("max_results"), "20");
  EXPECT_EQ(first.headers.at("apikey"), "anon-key");
  EXPECT_EQ(first.headers.at("authorization"), "Bearer anon-key");

  const auto& second = server.requests[1];
  EXPECT_EQ(second.argumentNames(), (QStringList{"search_text", "max_results"}));
  EXPECT_EQ(second.argument("search_text"), "a&b=c #1");
}

TEST(SupabaseGeoNamesClient, SendsCoordinatesAsAJsonPost) {
  FakeRestServer server;
  runTask(clientFor(server.url())->searchByCoordinates(7, 48.8566, -2.5));
  ASSERT_EQ(server.requests.size(), 1u);
  const auto& request = server.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.procedure(), "search_geonames_from_coordinates");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  // Compared as parsed JSON, so neither the order of the members nor the spacing matters.
  EXPECT_EQ(nlohmann::json::parse(request.body.toStdString()),
            nlohmann::json({{"lat", 48.8566}, {"lon", -2.5}, {"limit_count", 7}}));
}

TEST(SupabaseGeoNamesClient, KeepsTheGoodRowsWhenOneDoesNotRead) {
  // Rows resolve their time zone while they are read, so the zones have to be loaded first.
  ZoneDatabase::load();
  FakeRestServer server;
  server.body = kRows;
  const auto places = runTask(clientFor(server.url())->searchByName("x", 10));
  // Three rows were sent; the one in the middle is left out without failing the search.
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].name(), "New York City");
  EXPECT_EQ(places[1].country(), "France");
}

TEST(SupabaseGeoNamesClient, ReportsWhyARequestFailed) {
  FakeRestServer server;
  struct Case {
    const char* what;
    int status;
    QByteArray body;
    QByteArray headers;
    Kind kind;
  };
  // The 500 carries a valid empty list, so only its status can make it fail. The object is proper
  // JSON but not a list of rows, while "<html>" does not parse at all.
  for (const Case& c :
       {Case{"server error", 500, "[]", "", Kind::refused},
        Case{"no rows", 200, R"({"message": "hi"})", "", Kind::badAnswer},
        Case{"no JSON", 200, "<html>", "", Kind::badAnswer},
        Case{"redirect", 302, "[]", "Location: https://example.org/\r\n", Kind::refused}}) {
    SCOPED_TRACE(c.what);
    server.status = c.status;
    server.body = c.body;
    server.extraHeaders = c.headers;
    EXPECT_EQ(failureKind(clientFor(server.url())->searchByName("x", 1)), c.kind);
  }
  EXPECT_EQ(server.requests.size(), 4u);  // the redirect was not followed

  // The server is destroyed when the lambda returns, which leaves a port that nobody listens on;
  // connecting to it is refused, and that counts as offline.
  const quint16 closedPort = [] {
    FakeRestServer gone;
    return gone.port();
  }();
  EXPECT_EQ(
      failureKind(
          clientFor(QStringLiteral("http://127.0.0.1:%1").arg(closedPort))->searchByName("x", 1)),
      Kind::offline);
}

TEST(SupabaseGeoNamesClient, SendsTheKeyOnlyOverHttpsOrToThisMachine) {
  // In turn: http to another machine, a scheme that is neither http nor https, text that is no
  // address, no host, and credentials in the address. Both searches are tried because each does
  // its own check.
  for (const char* url :
       {"http://example.org", "ftp://127.0.0.1", "not a url", "", "https://user:pw@example.org"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(failureKind(clientFor(url)->searchByName("x", 1)), Kind::refused);
    EXPECT_EQ(failureKind(clientFor(url)->searchByCoordinates(1, 0, 0)), Kind::refused);
  }
}

TEST(SupabaseGeoNamesClient, AbortsAStalledRequestAtItsDeadline) {
  FakeRestServer server;
  server.stall = true;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(failureKind(clientFor(server.url(), 200ms)->searchByName("x", 1)), Kind::timeout);
  // Qt's default coarse timers may be off by 5 percent, so a 200 ms deadline can fire at 190.
  EXPECT_GE(clock.elapsed(), 190);
  // The stall never ends, so any finite bound shows the deadline worked; a loaded machine can
  // starve the event loop for seconds.
  EXPECT_LT(clock.elapsed(), 15000);
  // The server sees its connection closed, not left hanging.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedConnections == 1; }, 15000));
}

}  // namespace
