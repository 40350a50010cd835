/*
 * Keeps notification requests, shown notifications and the device's permission answer in three
 * SQLite tables, so they outlast the process. The constructor opens the file and creates the
 * tables; the other methods each prepare one statement on that connection, bind values, step it
 * and hand back plain values. Writes replace the row with the same key, so storing an id twice
 * leaves one row. The store reads no clock: the caller passes the current time in milliseconds.
 */
#include "platform/notifications/notification_store.h"

#include <QFileInfo>
#include <stdexcept>

#include "packages/vell_logger/vell_logger.h"
#include "platform/sqlite/damaged_database.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

constexpr int kStoreBusyTimeoutMs = 5000;
// The store's test counts this exact text in the log, so a change here needs one there.
constexpr const char* kStoreSetAside =
    "Set aside a damaged notification database; starting a new one.";

// Given to SqliteDatabase as its failure handler; it ends in a throw, so no caller carries on
// after a failure.
[[noreturn]] void throwStoreError(const std::string& message) {
  throw std::runtime_error("Notification store: " + message);
}

// Keeps NULL apart from empty text: a NULL column gives nullopt, an empty string gives an empty
// QString.
std::optional<QString> optionalText(const SqliteStatement& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  return QString::fromStdString(row.text(column));
}

// Reads by position, so each select that feeds it must list id, fire_at, title, body, payload in
// that order. No rows give an empty vector.
std::vector<NotificationStore::Request> readRequests(SqliteStatement& select) {
  std::vector<NotificationStore::Request> out;
  while (select.step()) {
    NotificationStore::Request r;
    r.request.id = int(select.integer(0));
    r.fireAtMs = select.integer(1);
    r.request.title = QString::fromStdString(select.text(2));
    r.request.body = optionalText(select, 3);
    r.request.payload = optionalText(select, 4);
    out.push_back(std::move(r));
  }
  return out;
}

// Takes the first row only, with the columns id, server_id, payload; no row gives nullopt.
std::optional<NotificationStore::Shown> readShown(SqliteStatement& select) {
  if (!select.step()) return std::nullopt;
  return NotificationStore::Shown{int(select.integer(0)), quint32(select.integer(1)),
                                  QString::fromStdString(select.text(2))};
}

// permission() compares the stored text with these words. Changing one here alone would make saved
// answers read back as notAsked.
const char* permissionName(NotificationPermission permission) {
  switch (permission) {
    case NotificationPermission::allowed:
      return "allowed";
    case NotificationPermission::turnedOff:
      return "turnedOff";
    case NotificationPermission::notAsked:
      break;
  }
  return "notAsked";
}

}  // namespace

NotificationStore::NotificationStore(const QString& path) {
  // SQLite creates a missing file but not a missing folder, so this comes before the open.
  SqliteDatabase::makePrivateFolder(QFileInfo(path).absolutePath());
  // The reminders schedule their notifications again; a damaged file would refuse them all.
  m_db = openRenewableDatabase(
      path,
      [&] {
        auto db = std::make_unique<SqliteDatabase>(path, throwStoreError, kStoreBusyTimeoutMs);
        // Run as part of opening, so a file started anew gets its tables as well; IF NOT EXISTS
        // leaves the rows of an existing file alone.
        db->exec(
            "CREATE TABLE IF NOT EXISTS requests ("
            " id INTEGER PRIMARY KEY, fire_at INTEGER NOT NULL, title TEXT NOT NULL, body TEXT,"
            " payload TEXT);"
            "CREATE INDEX IF NOT EXISTS requests_by_moment ON requests (fire_at);"
            "CREATE TABLE IF NOT EXISTS shown ("
            " id INTEGER PRIMARY KEY, server_id INTEGER NOT NULL, payload TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS device (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        return db;
      },
      [](const QString& copy) {
        VellLogger::warning(kStoreSetAside,
                            {.data = nlohmann::ordered_json{{"path", copy.toStdString()}}});
      });
}

// Defined here because the header only forward declares SqliteDatabase, and unique_ptr needs the
// full type to delete it.
NotificationStore::~NotificationStore() = default;

// A request with a known id replaces the whole row; nothing of the old title, body, payload or
// moment is merged in.
void NotificationStore::putRequest(const Request& request) {
  SqliteStatement put(*m_db,
                      "INSERT OR REPLACE INTO requests (id, fire_at, title, body, payload)"
                      " VALUES (?, ?, ?, ?, ?)");
  put.bind(1, qint64(request.request.id)).bind(2, request.fireAtMs);
  put.bind(3, request.request.title.toStdString());
  if (request.request.body) {
    put.bind(4, request.request.body->toStdString());
  } else {
    put.bindNull(4);
  }
  if (request.request.payload) {
    put.bind(5, request.request.payload->toStdString());
  } else {
    put.bindNull(5);
  }
  put.step();
}

bool NotificationStore::removeRequest(int id) {
  // RETURNING yields a row only when one was deleted, so step() itself answers whether the request
  // was there.
  SqliteStatement remove(*m_db, "DELETE FROM requests WHERE id = ? RETURNING id");
  remove.bind(1, qint64(id));
  return remove.step();
}

std::vector<NotificationStore::Request> NotificationStore::requests() const {
  SqliteStatement select(*m_db,
                         "SELECT id, fire_at, title, body, payload FROM requests"
                         " ORDER BY fire_at, id");
  return readRequests(select);
}

// The bound is inclusive: a request for 1000 is due at 1000 but not at 999. The rows stay until
// removeRequest() takes them out.
std::vector<NotificationStore::Request> NotificationStore::dueRequests(qint64 nowMs) const {
  SqliteStatement select(*m_db,
                         "SELECT id, fire_at, title, body, payload FROM requests"
                         " WHERE fire_at <= ? ORDER BY fire_at, id");
  select.bind(1, nowMs);
  return readRequests(select);
}

std::optional<qint64> NotificationStore::earliestFireAtMs() const {
  SqliteStatement select(*m_db, "SELECT MIN(fire_at) FROM requests");
  // MIN over an empty table still gives one row, holding NULL. Without the isNull test an empty
  // table would look like a request with a moment.
  if (!select.step() || select.isNull(0)) return std::nullopt;
  return select.integer(0);
}

void NotificationStore::putShown(const Shown& shown) {
  SqliteStatement put(*m_db,
                      "INSERT OR REPLACE INTO shown (id, server_id, payload) VALUES (?, ?, ?)");
  // The server's id is unsigned 32-bit; widened to 64 bits, one above 2147483647 is stored as a
  // positive number and matches in shownByServerId().
  put.bind(1, qint64(shown.id)).bind(2, qint64(shown.serverId));
  put.bind(3, shown.payload.toStdString());
  put.step();
}

std::optional<NotificationStore::Shown> NotificationStore::shownById(int id) const {
  SqliteStatement select(*m_db, "SELECT id, server_id, payload FROM shown WHERE id = ?");
  select.bind(1, qint64(id));
  return readShown(select);
}

std::optional<NotificationStore::Shown> NotificationStore::shownByServerId(quint32 serverId) const {
  // The newest first: a server may reuse an id once its notification is gone.
  SqliteStatement select(*m_db,
                         "SELECT id, server_id, payload FROM shown WHERE server_id = ?"
                         " ORDER BY rowid DESC LIMIT 1");
  select.bind(1, qint64(serverId));
  return readShown(select);
}

// An id that is not in the table deletes nothing and is no error.
void NotificationStore::removeShown(int id) {
  SqliteStatement remove(*m_db, "DELETE FROM shown WHERE id = ?");
  remove.bind(1, qint64(id));
  remove.step();
}

// A missing row and an unknown word both read as notAsked.
NotificationPermission NotificationStore::permission() const {
  SqliteStatement select(*m_db, "SELECT value FROM device WHERE key = 'permission'");
  if (!select.step()) return NotificationPermission::notAsked;
  const std::string value = select.text(0);
  if (value == "allowed") return NotificationPermission::allowed;
  if (value == "turnedOff") return NotificationPermission::turnedOff;
  return NotificationPermission::notAsked;
}

// The key is fixed, so a new answer overwrites the last and the table holds one permission row.
void NotificationStore::setPermission(NotificationPermission permission) {
  SqliteStatement put(*m_db, "INSERT OR REPLACE INTO device (key, value) VALUES ('permission', ?)");
  put.bind(1, std::string(permissionName(permission)));
  put.step();
}

}  // namespace meridale
