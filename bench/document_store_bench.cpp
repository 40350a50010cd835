// Round trips of the embedded document store: a merge write, listener notification within
// one process and across two, a query over 1,000 entities, and a queue of 1,000 writes made
// offline and sent when back online, with a listener delivering after each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/document_store/document_data.h"
#include "platform/document_store/document_limits.h"
#include "platform/document_store/embedded_document_store.h"

namespace {

using meridale::DocumentQuery;
using meridale::DocumentSnapshot;
using meridale::DocumentStoreError;
using meridale::EmbeddedDocumentStore;
using nlohmann::ordered_json;

// QCoreApplication keeps a reference to `argc` and uses `argv` for its whole life, so all three
// are static rather than locals. The first call creates the application and later calls do
// nothing, which lets each benchmark call this whichever of them the command line selects. The
// application is never deleted, so it outlives every store.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "document_store_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// The callback in the options gives "u1" on every call, the same id that the benchmarks use for
// the account document and in the `users` arrays.
std::unique_ptr<EmbeddedDocumentStore> makeStore(const QString& path) {
  return std::make_unique<EmbeddedDocumentStore>(
      EmbeddedDocumentStore::Options{path, [] { return std::optional<std::string>("u1"); }});
}

// Tests `done` before the deadline, so a condition met during the last pass still counts, and one
// that already holds returns without running any events. processEvents handles what is pending for
// up to 5 ms and does not sleep waiting for more, so the wait adds little to a measured latency.
// Returns false on a timeout.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// An account document with `entities` tagged entities, as a merge would write it.
ordered_json accountWith(int entities, int n) {
  ordered_json tags = ordered_json::object();
  ordered_json ids = ordered_json::array();
  for (int i = 0; i < entities; ++i) {
    const std::string id = "entity-" + std::to_string(i);
    tags[id] = {"home", "work"};
    ids.push_back(id);
  }
  // Each inner pair starts with a string, so the JSON library builds an object from the list and
  // not an array of arrays.
  return {{"tags", tags}, {"entityIds", ids}, {"n", n}};
}

void BM_SetWithMergeRoundTrip(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  // Declared after `dir` so that it is destroyed first, before the folder holding its database is
  // removed. The other benchmarks keep the same order.
  auto store = makeStore(dir.filePath("documents.sqlite"));
  int n = 0;
  for (auto _ : state)
    QCoro::waitFor(store->set("accounts", "u1", accountWith(state.range(0), ++n), true));
}
BENCHMARK(BM_SetWithMergeRoundTrip)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

// The limit checks one merge round trip makes: the payload and the result, on the client
// before queuing and again on the server.
void BM_LimitChecksOfAMerge(benchmark::State& state) {
  // The payload is merged into a copy of itself, so `result` has the same keys and size as a
  // document that this account has already been written to. Both are built outside the loop,
  // leaving only the four checks of each iteration in the measured time.
  const ordered_json payload = accountWith(state.range(0), 1);
  ordered_json result = payload;
  meridale::mergeDocumentData(result, payload);
  for (auto _ : state)
    for (int side = 0; side < 2; ++side) {
      benchmark::DoNotOptimize(meridale::DocumentLimits::checkWrite(&payload, {}));
      benchmark::DoNotOptimize(meridale::DocumentLimits::checkDocument(result));
    }
}
BENCHMARK(BM_LimitChecksOfAMerge)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ListenerNotificationInProcess(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  auto store = makeStore(dir.filePath("documents.sqlite"));
  // -1 stands for a missing document or one without `n`. The writes count from 1, so a first
  // snapshot of the empty store cannot be taken for the answer to a write.
  int seen = -1;
  auto registration = store->listen(
      "accounts", "u1",
      [&](const DocumentSnapshot& s) { seen = s.exists ? s.data.value("n", -1) : -1; },
      [](const DocumentStoreError&) {});
  spinUntil([&] { return true; });
  int n = 0;
  for (auto _ : state) {
    ++n;
    store->set("accounts", "u1", {{"n", n}}, true);
    // One write is outstanding at a time, so waiting for exactly `n` pairs each notification with
    // its own write.
    if (!spinUntil([&] { return seen == n; })) state.SkipWithError("no notification");
  }
}
BENCHMARK(BM_ListenerNotificationInProcess)->Unit(benchmark::kMicrosecond);

void BM_ListenerNotificationAcrossProcesses(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  const QString path = dir.filePath("documents.sqlite");
  auto store = makeStore(path);
  int seen = -1;
  auto registration = store->listen(
      "accounts", "u1",
      [&](const DocumentSnapshot& s) { seen = s.exists ? s.data.value("n", -1) : -1; },
      [](const DocumentStoreError&) {});
  QProcess peer;
  peer.start(
      QCoreApplication::applicationDirPath() + "/../platform/document_store/document_store_peer",
      {path, "u1"});
  // The peer's first output is taken as the sign that it is ready, which keeps its start-up out of
  // the measured loop.
  if (!peer.waitForStarted() || !peer.waitForReadyRead(5000)) {
    state.SkipWithError("document_store_peer did not start");
    return;
  }
  peer.readAll();
  int n = 0;
  for (auto _ : state) {
    ++n;
    const ordered_json request = {{"collection", "accounts"}, {"id", "u1"}, {"data", {{"n", n}}}};
    // dump() without an indent puts the request on one line, and the newline ends it. The bytes
    // leave while spinUntil runs the event loop.
    peer.write(QByteArray::fromStdString(request.dump() + "\n"));
    if (!spinUntil([&] { return seen == n; })) state.SkipWithError("no notification");
    // Discards what the peer has printed so that its output does not pile up over the iterations.
    peer.readAll();
  }
  // Ends the peer's input before waiting for it to exit.
  peer.closeWriteChannel();
  peer.waitForFinished();
}
BENCHMARK(BM_ListenerNotificationAcrossProcesses)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_QueryOverThousandEntities(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  auto store = makeStore(dir.filePath("documents.sqlite"));
  for (int i = 0; i < 1000; ++i) {
    const std::string id = "entity-" + std::to_string(i);
    // One in two is shared with u1.
    const ordered_json users = i % 2 ? ordered_json{"u1", "u2"} : ordered_json{"u2"};
    store->set("entities", id,
               {{"id", id},
                {"name", "Entity " + std::to_string(i)},
                {"owner", "u2"},
                {"users", users},
                {"userLocation", {{"timezone", "Europe/Paris"}}}});
  }
  QCoro::waitFor(store->set("entities", "u1", {{"id", "u1"}, {"users", {"u1"}}}));
  // The odd `i` give 500 entities shared with u1. The document "u1" also has u1 in its `users`,
  // and the inequality on `id` drops it, so `matches` should read 500.
  const auto query =
      DocumentQuery("entities").whereArrayContains("users", "u1").whereNotEqual("id", "u1");
  size_t count = 0;
  for (auto _ : state) count = QCoro::waitFor(store->getQuery(query)).docs.size();
  state.counters["matches"] = static_cast<double>(count);
}
BENCHMARK(BM_QueryOverThousandEntities)->Unit(benchmark::kMillisecond);

// One entity document `id` of u1's, as a write would set it.
ordered_json entityOf(const std::string& id, int n) {
  // `users` has to contain u1, or the query listener in QueuedWrites would not match these
  // documents.
  return {{"id", id}, {"owner", "u1"}, {"users", {"u1"}}, {"n", n}};
}

// Queued writes offline, on one document (range 0) or each on its own (range 1), with a
// listener on it (or on the query over them all) that delivers after every write; then the
// queue sent once the network is back, delivering after every answer.
struct QueuedWrites {
  // Waits for the listener's first delivery before going offline, so the initial snapshot does not
  // fall among those of the queued writes. The single document is written beforehand, while the
  // many-document query starts out empty. Both callbacks capture `this`, so the object must stay
  // at one address while it is listening.
  explicit QueuedWrites(bool manyDocuments) : many(manyDocuments) {
    ensureApplication();
    store = makeStore(dir.filePath("documents.sqlite"));
    if (!many) QCoro::waitFor(store->set("entities", "e-0", entityOf("e-0", 0)));
    const auto onQuery = [this](const meridale::QuerySnapshot& s) {
      ++deliveries;
      pending = s.metadata.hasPendingWrites;
    };
    const auto onDocument = [this](const DocumentSnapshot& s) {
      ++deliveries;
      pending = s.metadata.hasPendingWrites;
    };
    registration =
        many ? store->listenQuery(DocumentQuery("entities").whereArrayContains("users", "u1"),
                                  onQuery, [](const DocumentStoreError&) {})
             : store->listen("entities", "e-0", onDocument, [](const DocumentStoreError&) {});
    spinUntil([&] { return deliveries > 0; });
    store->disableNetwork();
    QCoreApplication::processEvents();
  }

  void queue(int writes) {
    for (int i = 1; i <= writes; ++i) {
      const std::string id = "e-" + std::to_string(many ? i : 0);
      store->set("entities", id, entityOf(id, i));
      // Gives the listener its turn after each write, before the next one is queued.
      QCoreApplication::processEvents();
    }
  }

  // Call after queue(): `pending` has to be true from the last delivery, or the wait would end at
  // once. It ends when a snapshot without pending writes arrives, or returns false after 120
  // seconds.
  bool drain() {
    store->enableNetwork();
    return spinUntil([&] { return !pending; }, 120'000);
  }

  bool many;
  // Members are destroyed in reverse order: the registration goes before the store, and the store
  // before the folder with its database.
  QTemporaryDir dir;
  std::unique_ptr<EmbeddedDocumentStore> store;
  meridale::ListenerRegistration registration;
  int deliveries = 0;
  bool pending = false;
};

constexpr int kQueuedWrites = 1000;

void BM_QueueThousandWritesOffline(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto writes = std::make_unique<QueuedWrites>(state.range(0) != 0);
    state.ResumeTiming();
    writes->queue(kQueuedWrites);
    state.PauseTiming();
    // Includes the first delivery made during construction, and each iteration overwrites the
    // value of the one before.
    state.counters["deliveries"] = writes->deliveries;
    writes.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QueueThousandWritesOffline)
    ->ArgName("manyDocuments")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_SendThousandQueuedWrites(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto writes = std::make_unique<QueuedWrites>(state.range(0) != 0);
    writes->queue(kQueuedWrites);
    // Reset so that the counter covers only deliveries made while sending, not those from set-up
    // and queuing, which are also left out of the time.
    writes->deliveries = 0;
    state.ResumeTiming();
    if (!writes->drain()) state.SkipWithError("the queue did not drain");
    state.PauseTiming();
    state.counters["deliveries"] = writes->deliveries;
    writes.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SendThousandQueuedWrites)
    ->ArgName("manyDocuments")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
