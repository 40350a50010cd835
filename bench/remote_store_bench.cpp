// Two devices on one account through a meridale-cloud process on loopback: the time from a
// write on device A to the listener on device B, the time a device that missed 1,000
// changes takes, from reconnecting, until its listener shows all of them, and how fast 5,000
// writes queued offline drain once the device is back.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "packages/tamsel/detached_task.h"
#include "platform/document_store/tests/remote_devices.h"
#include "server/tests/postgres_fixture.h"
#include "server/tests/server_process.h"

namespace {

using meridale::DocumentQuery;
using meridale::DocumentSnapshot;
using meridale::DocumentStore;
using meridale::DocumentStoreError;
using meridale::QuerySnapshot;
using meridale::test::RemoteBackend;
using nlohmann::ordered_json;

// Every benchmark builds its own TwoDevices, checks online() and then works through store a, store
// b or both. The first two register a listener on b whose callback decides when the expected state
// has arrived and quits a QEventLoop that waitForQuit is running. The third counts finished writes
// on a instead. Callbacks and detached writes share locals such as awaited, round and done by
// reference, and these tie an event to the current step. Samples gather in a vector, which
// percentileOf turns into counters.
constexpr int kWrites = 1000;
constexpr int kMissedChanges = 1000;
constexpr int kQueuedWrites = 5000;

// QCoreApplication keeps referring to argc and argv, so both are static. The static pointer makes
// later calls do nothing, which lets each benchmark call this first.
void ensureRemoteBenchApplication() {
  static int argc = 1;
  static char name[] = "remote_store_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

double percentileOf(std::vector<double> values, double p) {
  // With no samples the counter shows -1. Otherwise the index is p times the size, cut down: 5
  // values at 0.50 give 2.5, so index 2, the middle one. At 1.0 the index would be 5, past the
  // end, and is held at 4, the largest.
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// The server process on a database of its own, and two devices signed in to one account.
struct TwoDevices {
  TwoDevices()
      : server(meridale::PostgresFixture::instance().createDatabase(),
               meridale::ServerProcess::writeKeyFile(folder.path(), QByteArray(32, 'r')),
               folder.path()),
        backend(server.port()) {
    // Without a port the stores stay null, which online() reports as false.
    if (!server.port()) return;
    backend.signIn(0);
    uid = *backend.signedIn();
    a = backend.makeStore(folder.path() + "/a.sqlite");
    b = backend.makeStore(folder.path() + "/b.sqlite");
  }
  bool online() { return a && backend.waitOnline(*a) && backend.waitOnline(*b); }

  // The order of these members matters: the server is built from the folder's path and the backend
  // from the server's port. Destruction runs backwards, so the stores go first and the folder
  // last.
  QTemporaryDir folder;
  meridale::ServerProcess server;
  RemoteBackend backend;
  std::string uid;
  std::unique_ptr<DocumentStore> a;
  std::unique_ptr<DocumentStore> b;
};

// Runs the event loop until `loop` is quit from a callback, or `ms` pass.
bool waitForQuit(QEventLoop& loop, int ms) {
  QTimer deadline;
  deadline.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  deadline.start(ms);
  // exec() forgets a quit() made before it, so the awaited callback has to run while the loop is
  // running.
  loop.exec();
  return !timedOut;
}

void BM_WriteOnAReachesListenerOnB(benchmark::State& state) {
  ensureRemoteBenchApplication();
  TwoDevices devices;
  if (!devices.online()) {
    state.SkipWithError("the server or a device did not come up");
    return;
  }
  QEventLoop arrived;
  long long awaited = -1;
  QElapsedTimer sinceWrite;
  std::vector<double> latencies;
  auto listening = devices.b->listen(
      "accounts", devices.uid,
      [&](const DocumentSnapshot& s) {
        // n rises with each write, so a late snapshot of an earlier write does not match. Clearing
        // awaited below keeps a second snapshot with the same n from being timed again.
        if (!s.exists || s.data.value("n", -1LL) != awaited) return;
        latencies.push_back(sinceWrite.nsecsElapsed() / 1e6);
        awaited = -1;
        arrived.quit();
      },
      [&](const DocumentStoreError&) { arrived.quit(); });
  long long n = 0;
  int lost = 0;
  for (auto _ : state) {
    for (int i = 0; i < kWrites; ++i) {
      // The number and the clock are set before the write starts, so the listener finds both ready
      // however soon it is called.
      awaited = ++n;
      sinceWrite.start();
      meridale::startDetached(
          devices.a->set("accounts", devices.uid, {{"n", n}, {"name", "bench device"}}));
      if (!waitForQuit(arrived, 5000)) ++lost;
    }
  }
  state.counters["p50_ms"] = percentileOf(latencies, 0.50);
  state.counters["p95_ms"] = percentileOf(latencies, 0.95);
  state.counters["max_ms"] = percentileOf(latencies, 1.0);
  state.counters["not_seen"] = lost;
}
BENCHMARK(BM_WriteOnAReachesListenerOnB)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CatchUpAfterMissedChanges(benchmark::State& state) {
  ensureRemoteBenchApplication();
  TwoDevices devices;
  if (!devices.online()) {
    state.SkipWithError("the server or a device did not come up");
    return;
  }
  const auto mine = DocumentQuery("reminders").whereEqual("userId", devices.uid);
  QEventLoop caughtUp;
  long long round = 0;
  auto listening = devices.b->listenQuery(
      mine,
      [&](const QuerySnapshot& s) {
        // Cached results do not count, nor does a partial set. Later rounds overwrite the same
        // 1,000 ids, so the size alone would also accept the previous round's documents; the round
        // field tells them apart.
        if (s.metadata.isFromCache || s.docs.size() != size_t(kMissedChanges)) return;
        for (const auto& doc : s.docs)
          if (doc.data.value("round", -1LL) != round) return;
        caughtUp.quit();
      },
      [&](const DocumentStoreError&) { caughtUp.quit(); });
  std::vector<double> catchUps;
  int failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // B goes offline before round is raised and A writes, so the changes pile up while it is away.
    devices.b->disableNetwork();
    ++round;
    // Each change is another reminder's: a reconnect catches up on all of them.
    int done = 0;
    for (int i = 0; i < kMissedChanges; ++i) {
      // The lambda captures nothing and takes all it needs as parameters: a coroutine's parameters
      // live in its own frame, while captures would vanish with this temporary lambda at the end
      // of the statement.
      meridale::startDetached([](DocumentStore& a, std::string id, ordered_json data,
                                 int& done) -> QCoro::Task<> {
        co_await a.set("reminders", id, std::move(data));
        ++done;
      }(*devices.a, devices.uid + "-r" + std::to_string(i),
                                            {{"userId", devices.uid}, {"round", round}, {"i", i}},
                                            done));
    }
    meridale::test::runUntil([&] { return done == kMissedChanges; }, 120'000);
    state.ResumeTiming();
    QElapsedTimer reconnect;
    reconnect.start();
    devices.b->enableNetwork();
    if (!waitForQuit(caughtUp, 30'000)) ++failed;
    // A round that times out is still recorded, at about 30,000 ms, and so shows in the maximum.
    catchUps.push_back(reconnect.nsecsElapsed() / 1e6);
  }
  state.counters["catch_up_p50_ms"] = percentileOf(catchUps, 0.50);
  state.counters["catch_up_max_ms"] = percentileOf(catchUps, 1.0);
  state.counters["failed"] = failed;
}
BENCHMARK(BM_CatchUpAfterMissedChanges)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OfflineQueueDrains(benchmark::State& state) {
  ensureRemoteBenchApplication();
  TwoDevices devices;
  if (!devices.online()) {
    state.SkipWithError("the server or a device did not come up");
    return;
  }
  std::vector<double> rates;
  int failed = 0;
  long long round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    devices.a->disableNetwork();
    ++round;
    int done = 0;
    for (int i = 0; i < kQueuedWrites; ++i) {
      // The ids repeat every 100 writes, so each reminder is written 50 times a round: i = 7, 107
      // and so on up to 4907 all go to "-q7".
      meridale::startDetached([](DocumentStore& a, std::string id, ordered_json data,
                                 int& done) -> QCoro::Task<> {
        co_await a.set("reminders", id, std::move(data));
        ++done;
      }(*devices.a, devices.uid + "-q" + std::to_string(i % 100),
                                            {{"userId", devices.uid}, {"round", round}, {"i", i}},
                                            done));
    }
    state.ResumeTiming();
    QElapsedTimer drain;
    drain.start();
    devices.a->enableNetwork();
    if (!meridale::test::runUntil([&] { return done == kQueuedWrites; }, 600'000)) ++failed;
    // The rate uses the writes that finished, not the number queued: 5,000 in 10 s give 500 per
    // second.
    rates.push_back(done / (drain.nsecsElapsed() / 1e9));
  }
  state.counters["writes_per_s_p50"] = percentileOf(rates, 0.50);
  state.counters["writes_per_s_min"] = percentileOf(rates, 0.0);
  state.counters["failed"] = failed;
}
BENCHMARK(BM_OfflineQueueDrains)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
