/*
 * Runs a small HTTP server on the Qt event loop: accept gives each loopback socket a Connection
 * with a deadline, and serve gathers bytes until a whole request is there, checks it and passes
 * uid and body to the handler stored under the path. Handlers return JSON or throw, and serve
 * turns either into one reply before the socket closes. The bindings table, one row per device
 * token, is the state the handlers share: registering writes it, unregistering deletes from it and
 * cancelling a reminder reads it to choose receivers.
 */
#include "platform/app_server/embedded_app_server.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <set>
#include <vector>

#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/id_token.h"
#include "platform/document_store/document_store_error.h"
#include "platform/messaging/embedded_messaging.h"
#include "platform/sqlite/damaged_database.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr qint64 kMaxHeaderBytes = 16 * 1024;

constexpr const char* kBindingsSetAside =
    "Set aside a damaged push bindings database; devices register again.";

[[noreturn]] void throwBindingsError(const std::string& message) {
  throw std::runtime_error("Push bindings: " + message);
}

// An answer the server gives for a bad request; the message goes out as {"error"}.
struct HttpFailure {
  int status;
  const char* message;
};

const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    default:
      return "Internal Server Error";
  }
}

// The length counts bytes of the encoded payload, not characters. disconnectFromHost closes only
// after the pending bytes are written, so the reply is not cut off.
void respond(QTcpSocket* socket, int status, const ordered_json& body) {
  const QByteArray payload = QByteArray::fromStdString(body.dump());
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
  head +=
      "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) +
      "\r\nConnection: close\r\n\r\n";
  socket->write(head + payload);
  socket->disconnectFromHost();
}

}  // namespace

// Lives as long as the socket's signal connections, whose lambdas share it. The answered flag is
// set before a reply is written, so late bytes or the timer cannot cause a second one.
struct EmbeddedAppServer::Connection {
  QPointer<QTcpSocket> socket;
  QByteArray buffer;
  QTimer deadline;
  bool answered = false;
};

EmbeddedAppServer::EmbeddedAppServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
  if (m_options.databasePath.isEmpty()) {
    m_options.databasePath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                             "/cloud/push_bindings.sqlite";
  }
  // SQLite creates a missing file but not its folder.
  SqliteDatabase::makePrivateFolder(QFileInfo(m_options.databasePath).absolutePath());
  // Devices register their tokens again at every start; a damaged file would refuse them all.
  const QString& path = m_options.databasePath;
  m_db = openRenewableDatabase(
      path,
      [&] {
        // SQLite reads the file no earlier than a statement needs it, so creating the table inside
        // this callback lets damage show while the file can still be replaced.
        auto db = std::make_unique<SqliteDatabase>(path, throwBindingsError);
        db->exec(
            "CREATE TABLE IF NOT EXISTS bindings ("
            " token TEXT PRIMARY KEY, uid TEXT NOT NULL, install_id TEXT,"
            " device_info TEXT NOT NULL, updated_at INTEGER NOT NULL)");
        return db;
      },
      [](const QString& copy) {
        VellLogger::warning(kBindingsSetAside,
                            {.data = ordered_json{{"path", copy.toStdString()}}});
      });
  route("notifications/register", [this](const std::string& uid, const ordered_json& body) {
    return registerToken(uid, body);
  });
  route("notifications/unregister",
        [this](const std::string&, const ordered_json& body) { return unregisterTokens(body); });
  if (m_options.readDocument) {
    route("reminders/cancel", [this](const std::string& uid, const ordered_json& body) {
      return cancelReminder(uid, body);
    });
  }
  connect(&m_server, &QTcpServer::newConnection, this, &EmbeddedAppServer::accept);
}

EmbeddedAppServer::~EmbeddedAppServer() = default;

bool EmbeddedAppServer::listen(const QHostAddress& address, quint16 port) {
  if (!m_server.listen(address, port)) return false;
  try {
    // A failure here does not stop the server: the same cleanup runs again in serve before a
    // handler is called.
    dropBindingsOfGoneAccounts();
  } catch (const std::exception& error) {
    VellLogger::warning("Could not look for push bindings of deleted accounts",
                        {.data = ordered_json{{"error", error.what()}}});
  }
  return true;
}

QUrl EmbeddedAppServer::origin() const {
  QUrl url;
  url.setScheme("http");
  url.setHost(m_server.serverAddress().toString());
  url.setPort(m_server.serverPort());
  return url;
}

// Paths have no leading slash, because serve strips it before the lookup.
void EmbeddedAppServer::route(const QString& path, Handler handler) {
  m_routes[path] = std::move(handler);
}

bool EmbeddedAppServer::isAllowedPeer(const QHostAddress& peer) { return peer.isLoopback(); }

void EmbeddedAppServer::accept() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    if (!isAllowedPeer(socket->peerAddress())) {
      VellLogger::warning(
          "Refused an application-server peer off loopback",
          {.data = ordered_json{{"peer", socket->peerAddress().toString().toStdString()}}});
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->deadline.setSingleShot(true);
    // The socket is the context object, so its deletion also drops this lambda; otherwise the
    // Connection would keep itself alive through its own timer.
    connect(&connection->deadline, &QTimer::timeout, socket, [connection] {
      if (connection->socket && !connection->answered) {
        connection->answered = true;
        respond(connection->socket, 408, {{"error", "The request took too long."}});
      }
    });
    // Started once and not renewed when bytes arrive, so a slow trickle also ends after 5 seconds.
    connection->deadline.start(kReadTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] { serve(*connection); });
    connect(socket, &QTcpSocket::disconnected, socket, [socket, connection] {
      connection->deadline.stop();
      socket->deleteLater();
    });
  }
}

// Runs at each readyRead and parses the gathered bytes from the start. Returning without an answer
// means waiting for more; the deadline ends a request that never completes.
void EmbeddedAppServer::serve(Connection& connection) {
  if (connection.answered || !connection.socket) return;
  QTcpSocket* socket = connection.socket;
  connection.buffer += socket->readAll();
  const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) {
    if (connection.buffer.size() > kMaxHeaderBytes) {
      connection.answered = true;
      respond(socket, 413, {{"error", "The request headers are too large."}});
    }
    return;
  }
  const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  qint64 contentLength = 0;
  QByteArray authorization;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    // A missing or unreadable length counts as 0; the body is then empty and fails the JSON check
    // below.
    if (name == "content-length") contentLength = value.toLongLong();
    if (name == "authorization") authorization = value;
  }
  const auto fail = [&](int status, const char* message) {
    connection.answered = true;
    respond(socket, status, {{"error", message}});
  };
  if (requestLine.size() != 3) return fail(400, "The request line is malformed.");
  if (requestLine[0] != "POST") return fail(405, "Only POST is served.");
  // Judged by the announced length, so a request for 70000 bytes is refused before its body
  // arrives, as the limit is 65536.
  if (contentLength < 0 || contentLength > kMaxBodyBytes)
    return fail(413, "The request body is too large.");
  const QByteArray body = connection.buffer.mid(headerEnd + 4);
  // With a length of 20 and 12 bytes here, it returns, and the next readyRead adds the rest.
  if (body.size() < contentLength) return;  // more to come
  connection.answered = true;
  connection.deadline.stop();

  const QUrl target(QString::fromLatin1(requestLine[1]));
  // The path excludes the query, and mid(1) drops the slash: "/reminders/cancel?sandbox=false"
  // becomes "reminders/cancel".
  const QString path = target.path().mid(1);
  const auto route = m_routes.find(path);
  if (route == m_routes.end()) return fail(404, "No such endpoint.");
  std::optional<ordered_json> claims;
  if (authorization.startsWith("Bearer ")) {
    claims = IdToken::verify(authorization.mid(7).toStdString(), m_options.signingKey,
                             QDateTime::currentSecsSinceEpoch());
  }
  if (!claims || !claims->contains("sub") || !(*claims)["sub"].is_string())
    return fail(401, "A valid identity token is required.");
  const std::string uid = (*claims)["sub"].get<std::string>();
  // Parses without exceptions, since this is outside the try block; bad input gives a discarded
  // value. Bytes beyond the announced length are left out.
  const ordered_json json =
      ordered_json::parse(body.left(contentLength).toStdString(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail(400, "The body must be a JSON object.");
  try {
    // An identity token outlives its account by up to its lifetime.
    dropBindingsOfGoneAccounts();
    // The cleanup looks only at uids that have bindings, so the caller is checked separately;
    // otherwise a still valid identity token could bind a device to a deleted account.
    if (accountGone(uid)) return fail(401, "The account no longer exists.");
    // The handler finishes before respond writes anything, so a throw still leaves room for the
    // one error reply.
    respond(socket, 200, route->second(uid, json));
  } catch (const std::invalid_argument& error) {
    respond(socket, 400, {{"error", error.what()}});
  } catch (const AppServerError& error) {
    // This catch must stand before the one for std::exception, its base, or the status would turn
    // into 500.
    respond(socket, error.status(), {{"error", error.what()}});
  } catch (const std::exception& error) {
    VellLogger::error("Application-server request failed", {.error = LogError(error)});
    respond(socket, 500, {{"error", "The request could not be handled."}});
  }
}

// Binds the token to the caller, taking it over from an earlier user. The reply says whether that
// happened: a first or repeated registration gives false, a change from user-1 to user-2 gives
// true.
ordered_json EmbeddedAppServer::registerToken(const std::string& uid, const ordered_json& body) {
  const auto token = body.find("token");
  if (token == body.end() || !token->is_string() || token->get<std::string>().empty())
    throw std::invalid_argument("\"token\" must be a text.");
  // Read before the write, which replaces the row.
  const std::optional<std::string> previous = bindingOf(*token);
  const auto installId = body.find("installId");
  const auto deviceInfo = body.find("deviceInfo");
  SqliteStatement put(*m_db,
                      "INSERT OR REPLACE INTO bindings (token, uid, install_id, device_info,"
                      " updated_at) VALUES (?, ?, ?, ?, ?)");
  put.bind(1, token->get<std::string>()).bind(2, uid);
  if (installId != body.end() && installId->is_string()) {
    put.bind(3, installId->get<std::string>());
  } else {
    put.bindNull(3);
  }
  // The column is NOT NULL, so a missing value becomes the JSON text null.
  put.bind(4, deviceInfo != body.end() ? deviceInfo->dump() : std::string("null"));
  put.bind(5, QDateTime::currentMSecsSinceEpoch());
  put.step();
  return {{"reassigned", previous.has_value() && *previous != uid}};
}

ordered_json EmbeddedAppServer::unregisterTokens(const ordered_json& body) {
  const auto tokens = body.find("tokens");
  if (tokens == body.end() || !tokens->is_array())
    throw std::invalid_argument("\"tokens\" must be a list.");
  // Holding a device token is the proof: whoever sends it may release it.
  int removed = 0;
  for (const ordered_json& token : *tokens) {
    if (!token.is_string()) continue;
    // RETURNING makes step yield a row only when one was deleted, so unknown tokens and repeats in
    // the list do not count.
    SqliteStatement drop(*m_db, "DELETE FROM bindings WHERE token = ? RETURNING token");
    drop.bind(1, token.get<std::string>());
    if (drop.step()) ++removed;
  }
  return {{"removed", removed}};
}

ordered_json EmbeddedAppServer::cancelReminder(const std::string& uid, const ordered_json& body) {
  const auto id = body.find("reminderId");
  if (id == body.end() || !id->is_string() || id->get<std::string>().empty())
    throw std::invalid_argument("\"reminderId\" must be a text.");
  const auto exclude = body.find("excludeToken");
  if (exclude != body.end() && !exclude->is_string())
    throw std::invalid_argument("\"excludeToken\" must be a text.");
  const std::string reminderId = id->get<std::string>();
  std::optional<ordered_json> reminder;
  try {
    reminder = m_options.readDocument(uid, "reminders", reminderId);
  } catch (const DocumentStoreError& error) {
    // Only a refusal becomes 403; other store errors go on to serve and end as 500.
    if (error.code() == DocumentStoreError::kPermissionDenied)
      throw AppServerError(403, "The reminder belongs to another user.");
    throw;
  }
  if (!reminder) throw AppServerError(404, "No such reminder.");

  // Only devices still bound to this user hear of it; the one that asked already knows.
  const ordered_json message = {
      {"data",
       ordered_json{{"type", "reminder-cancel"}, {"userId", uid}, {"reminderId", reminderId}}
           .dump()}};
  const auto devices = reminder->find("scheduledLocallyBy");
  std::set<std::string> told;
  int sent = 0;
  if (devices != reminder->end() && devices->is_array()) {
    for (const ordered_json& device : *devices) {
      if (!device.is_string()) continue;
      const std::string token = device.get<std::string>();
      if (exclude != body.end() && token == exclude->get<std::string>()) continue;
      // An unbound token gives an empty optional, which also differs from uid. The set is filled
      // last, so it holds only tokens that passed every check; a repeated token is sent to once.
      if (bindingOf(token) != uid || !told.insert(token).second) continue;
      if (EmbeddedMessaging::send(m_options.hubPath, token, message)) ++sent;
    }
  }
  return {{"sent", sent}};
}

std::optional<std::string> EmbeddedAppServer::bindingOf(const std::string& token) const {
  SqliteStatement select(*m_db, "SELECT uid FROM bindings WHERE token = ?");
  select.bind(1, token);
  if (!select.step()) return std::nullopt;
  return select.text(0);
}

void EmbeddedAppServer::dropBindingsOf(const std::string& uid) {
  SqliteStatement drop(*m_db, "DELETE FROM bindings WHERE uid = ?");
  drop.bind(1, uid);
  drop.step();
}

// Without a callback, or when it throws, the answer is false, so serve goes on with the request.
bool EmbeddedAppServer::accountGone(const std::string& uid) const {
  if (!m_options.accountExists) return false;
  try {
    return !m_options.accountExists(uid);
  } catch (const std::exception&) {
    return false;
  }
}

void EmbeddedAppServer::dropBindingsOfGoneAccounts() {
  // The uids are collected first and the inner block ends the select, so no read is open on the
  // table while rows are deleted.
  std::vector<std::string> uids;
  {
    SqliteStatement select(*m_db, "SELECT DISTINCT uid FROM bindings");
    while (select.step()) uids.push_back(select.text(0));
  }
  int dropped = 0;
  for (const std::string& uid : uids) {
    if (!accountGone(uid)) continue;
    dropBindingsOf(uid);
    ++dropped;
  }
  if (dropped > 0) {
    VellLogger::info("Dropped the push bindings of deleted accounts",
                     {.data = ordered_json{{"accounts", dropped}}});
  }
}

}  // namespace meridale
