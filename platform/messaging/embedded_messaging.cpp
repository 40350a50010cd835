/*
 * Delivers push messages through an SQLite file that senders and devices open separately. send
 * queues a row if the token has a mailbox; the watcher's signal, or the one poll queued at
 * construction, makes the device read its rows in id order and pass them to handOver. A row is
 * deleted only after its message is handled or its token dropped, so waiting ones survive a
 * restart. m_dataVersion spares reading the messages again when no other connection has committed.
 */
#include "platform/messaging/embedded_messaging.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "packages/vell_logger/vell_logger.h"
#include "platform/sqlite/damaged_database.h"
#include "platform/sqlite/sqlite_change_watcher.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* kHubSetAside = "Set aside a damaged push hub database; starting a new one.";

[[noreturn]] void throwHubError(const std::string& message) {
  throw std::runtime_error("Push hub: " + message);
}

// Both the device and send open the hub here, so whichever comes first creates the tables.
// AUTOINCREMENT keeps an id from being used again after its row is deleted, and the index serves
// the read by token in id order.
std::unique_ptr<SqliteDatabase> openHub(const QString& path) {
  SqliteDatabase::makePrivateFolder(QFileInfo(path).absolutePath());
  auto db = std::make_unique<SqliteDatabase>(path, throwHubError);
  db->exec(
      "CREATE TABLE IF NOT EXISTS mailboxes (token TEXT PRIMARY KEY);"
      "CREATE TABLE IF NOT EXISTS messages ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT, token TEXT NOT NULL, data TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS messages_by_token ON messages (token, id)");
  return db;
}

// SQLite changes this number when another connection commits, not for commits of db itself, and it
// can be compared only with earlier values from the same connection.
qint64 dataVersion(SqliteDatabase& db) {
  SqliteStatement version(db, "PRAGMA data_version");
  return version.step() ? version.integer(0) : -1;
}

}  // namespace

QString EmbeddedMessaging::defaultHubPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         "/cloud/push_hub.sqlite";
}

EmbeddedMessaging::EmbeddedMessaging() : EmbeddedMessaging(Options{}) {}

EmbeddedMessaging::EmbeddedMessaging(Options options)
    : DeviceMessaging({.devicePath = options.devicePath,
                       .notifications = options.notifications,
                       .makeToken = std::move(options.makeToken),
                       .withholdApnsToken = options.withholdApnsToken,
                       .isActive = std::move(options.isActive)}),
      m_hubPath(options.hubPath.isEmpty() ? defaultHubPath() : options.hubPath) {
  // Only messages on their way: a damaged hub is set aside rather than refusing them all.
  m_hub = openRenewableDatabase(
      m_hubPath, [&] { return openHub(m_hubPath); },
      [](const QString& copy) {
        VellLogger::warning(kHubSetAside, {.data = ordered_json{{"path", copy.toStdString()}}});
      });
  m_hubChanges = std::make_unique<SqliteChangeWatcher>(m_hubPath, options.pollIntervalMs);
  connect(m_hubChanges.get(), &SqliteChangeWatcher::mayHaveChanged, this, &EmbeddedMessaging::poll);
  // Messages that waited while this device's process was not running.
  QMetaObject::invokeMethod(this, &EmbeddedMessaging::poll, Qt::QueuedConnection);
}

EmbeddedMessaging::~EmbeddedMessaging() { m_hubChanges.reset(); }

void EmbeddedMessaging::tokenMade(const std::string& token) {
  SqliteStatement open(*m_hub, "INSERT OR IGNORE INTO mailboxes (token) VALUES (?)");
  open.bind(1, token);
  open.step();
}

void EmbeddedMessaging::tokenDropped(const std::string& token) {
  // One transaction, so a send from another connection cannot slip a message in between the two
  // deletions and leave it without a mailbox.
  m_hub->transaction([&] {
    SqliteStatement drop(*m_hub, "DELETE FROM mailboxes WHERE token = ?");
    drop.bind(1, token);
    drop.step();
    SqliteStatement messages(*m_hub, "DELETE FROM messages WHERE token = ?");
    messages.bind(1, token);
    messages.step();
  });
}

bool EmbeddedMessaging::send(const QString& hubPath, const std::string& token,
                             const ordered_json& data) {
  auto hub = openHub(hubPath);
  bool delivered = false;
  // Check and insert share a transaction, so the token cannot be dropped in between.
  hub->transaction([&] {
    SqliteStatement known(*hub, "SELECT 1 FROM mailboxes WHERE token = ?");
    known.bind(1, token);
    if (!known.step()) return;
    SqliteStatement put(*hub, "INSERT INTO messages (token, data) VALUES (?, ?)");
    put.bind(1, token).bind(2, data.dump());
    put.step();
    delivered = true;
  });
  return delivered;
}

// A failure is only logged: the row stays, and a later read of the mailbox hands the message over
// again.
void EmbeddedMessaging::removeMessage(qint64 id) {
  try {
    SqliteStatement drop(*m_hub, "DELETE FROM messages WHERE id = ?");
    drop.bind(1, id);
    drop.step();
  } catch (const std::exception& error) {
    VellLogger::warning("Could not remove a handled push from the mailbox",
                        {.data = ordered_json{{"id", id}, {"error", error.what()}}});
  }
}

void EmbeddedMessaging::poll() {
  const auto& token = currentToken();
  if (!token) return;
  try {
    const qint64 version = dataVersion(*m_hub);
    if (version == m_dataVersion) return;
    m_dataVersion = version;
    // Collected first and handed over after the statement is closed, because handOver may delete
    // rows from the same table at once.
    std::vector<std::pair<qint64, RemoteMessage>> arrived;
    {
      SqliteStatement select(*m_hub, "SELECT id, data FROM messages WHERE token = ? ORDER BY id");
      select.bind(1, *token);
      while (select.step()) {
        RemoteMessage message;
        message.messageId = std::to_string(select.integer(0));
        // Parses without exceptions: unreadable text gives a discarded value, so the message goes
        // on with empty data and its row is still removed once handled.
        ordered_json data = ordered_json::parse(select.text(1), nullptr, false);
        if (data.is_object()) message.data = std::move(data);
        arrived.emplace_back(select.integer(0), std::move(message));
      }
    }
    for (auto& [id, message] : arrived) {
      // A message with the worker is still in the table: if 7 is being handled when 8 arrives,
      // both are read and 7 is skipped.
      if (isBeingHandled(id)) continue;
      handOver(id, std::move(message), [this](qint64 handled) { removeMessage(handled); });
    }
    // Our own deletions changed nothing another connection needs to announce.
    m_dataVersion = dataVersion(*m_hub);
  } catch (const std::exception& error) {
    VellLogger::warning("Could not read the push mailbox",
                        {.data = ordered_json{{"error", error.what()}}});
  }
}

}  // namespace meridale
