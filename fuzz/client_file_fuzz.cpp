// Feeds arbitrary bytes to the document store's client file: the first as a cached document,
// the next as a queued write, and the first eight as this client's sequence counter against
// the server's mark. Opening must neither crash nor refuse, and a new write must reach the
// server: no queued write may block it, and no reused sequence number may make it a replay.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "tests/support/run_task.h"

namespace {

using meridale::EmbeddedDocumentStore;
using meridale::SqliteDatabase;
using meridale::SqliteStatement;

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

void check(bool condition) {
  if (!condition) std::abort();
}

[[noreturn]] void failed(const std::string&) { std::abort(); }

std::unique_ptr<EmbeddedDocumentStore> open(const QString& server) {
  auto store = std::make_unique<EmbeddedDocumentStore>(
      EmbeddedDocumentStore::Options{server, [] { return std::string("u1"); }, 1000});
  store->disableNetwork();
  return store;
}

void exec(const QString& path, const std::string& sql, const std::string& text = {},
          std::optional<qint64> number = {}) {
  SqliteDatabase db(path, failed);
  SqliteStatement statement(db, sql);
  if (!text.empty()) statement.bind(1, text);
  if (number) statement.bind(text.empty() ? 1 : 2, *number);
  statement.step();
}

qint64 single(const QString& path, const std::string& sql) {
  SqliteDatabase db(path, failed);
  SqliteStatement statement(db, sql);
  return statement.step() && !statement.isNull(0) ? statement.integer(0) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  // Each warning captures a stack trace: logging would take most of the time.
  meridale::VellLogger::init(meridale::LogMode::disabled, false);
  qInstallMessageHandler(silent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static int round = 0;
  const QString server = dir.filePath(QString("server-%1.sqlite").arg(round++));
  const QString client = QString(server).replace(".sqlite", "-client.sqlite");

  // A client file as a real run leaves it: one applied write, one cached document.
  {
    auto store = open(server);
    store->enableNetwork();
    meridale::test::runTask(store->set("accounts", "u1", {{"n", 1}}));
  }

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto cut = bytes.find('\0');
  const std::string cached = bytes.substr(0, cut);
  const std::string queued = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
  qint64 counter = 0;
  std::memcpy(&counter, bytes.data(), std::min<size_t>(size, sizeof counter));
  counter = counter < 0 ? -(counter + 1) : counter;
  exec(client, "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'pending'", {}, counter % 1000);
  exec(client, "UPDATE cache SET data = ?1", cached.empty() ? "{}" : cached);
  if (!queued.empty()) exec(client, "INSERT INTO pending (body) VALUES (?1)", queued);

  {
    auto store = open(server);  // throws, and so fails, when a bad row closes the store
    for (const char* id : {"u1", "u2"}) {
      try {
        meridale::test::runTask(
            store->get("accounts", id, meridale::DocumentStore::Source::serverThenCache));
      } catch (const meridale::DocumentStoreError&) {
        // Not cached: the store is offline.
      }
    }
    // Sent after the queued one, so it is what the server holds at the end.
    store->enableNetwork();
    const auto written = meridale::test::outcomeOf(store->set("accounts", "u1", {{"m", 2}}),
                                                   std::chrono::seconds(10));
    check(!written.failure);
    check(meridale::test::runTask(
              store->get("accounts", "u1", meridale::DocumentStore::Source::server))
              .data == nlohmann::ordered_json({{"m", 2}}));
  }
  check(single(client, "SELECT count(*) FROM pending") == 0);
  QFile::remove(server);
  QFile::remove(client);
  QFile::remove(server + "-wal");
  QFile::remove(server + "-shm");
  return 0;
}
