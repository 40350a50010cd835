/*
 * Keeps device tokens bound to accounts, and mail rows per token, in PostgreSQL. `send` stores a
 * message for a bound token and notifies the mail channel; `mailbox` reads the rows without
 * removing them, so a message comes back until `confirm` deletes it. `cancelReminder` passes its
 * message through `send` for the devices a reminder names. No foreign key ties mail to bindings,
 * so the methods that release or reassign a token delete its mail themselves.
 */
#include "server/push_hub.h"

#include <QDateTime>
#include <set>

#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/pg_schema.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// Spliced into the SQL as it stands, so it must remain a plain integer literal. Servers using
// different keys would no longer wait for each other's schema step.
constexpr const char* kPushLockKey = "7305816004";

// What one binding and one account may hold.
constexpr size_t kMaxDeviceInfoBytes = 4096;
constexpr size_t kMaxInstallIdBytes = 256;
constexpr long long kMaxBindingsPerAccount = 100;

AppServerRefusal badRequest(const std::string& message) { return {400, message}; }

}  // namespace

PushHub::PushHub(PgConnection& db, DocumentStorage& documents, SchemaStep schema)
    : m_db(db), m_documents(documents) {
  if (schema == SchemaStep::ensure) ensureSchema(m_db);
}

void PushHub::ensureSchema(PgConnection& db) {
  PgSchema::apply(db, kPushLockKey, [](PgSchema& schema) {
    // A deleted account's bindings go with it.
    schema.unless(schema.hasTable("push_bindings"),
                  "CREATE TABLE push_bindings (token text PRIMARY KEY,"
                  " uid text NOT NULL REFERENCES users ON DELETE CASCADE, install_id text,"
                  " device_info text NOT NULL, updated_ms bigint NOT NULL)");
    // Serves the quota count and the removal by account. Checked apart from the table, so it is
    // also added where the table already exists.
    schema.unless(schema.hasIndex("push_bindings_by_uid"),
                  "CREATE INDEX push_bindings_by_uid ON push_bindings (uid)");
    // The growing `id` gives the mailbox its order and is what `confirm` names.
    schema.unless(schema.hasTable("push_mail"),
                  "CREATE TABLE push_mail (id bigserial PRIMARY KEY, token text NOT NULL,"
                  " data text NOT NULL)");
  });
}

ordered_json PushHub::registerToken(const std::string& uid, const ordered_json& body) {
  // `find` gives `end()` for a body that is not an object, so such a body is refused here too.
  const auto token = body.find("token");
  if (token == body.end() || !token->is_string() || token->get<std::string>().empty() ||
      token->get<std::string>().size() > 4096)
    throw badRequest("\"token\" must be a text.");
  const auto installId = body.find("installId");
  const auto deviceInfo = body.find("deviceInfo");
  // The column is NOT NULL, so an absent value is kept as the JSON text "null". The limit applies
  // to the serialised form, escapes and quotes included.
  const std::string info = deviceInfo != body.end() ? deviceInfo->dump() : std::string("null");
  if (info.size() > kMaxDeviceInfoBytes) throw badRequest("\"deviceInfo\" is too large.");
  // An `installId` of another type is not refused: it is stored as NULL below.
  if (installId != body.end() && installId->is_string() &&
      installId->get<std::string>().size() > kMaxInstallIdBytes)
    throw badRequest("\"installId\" is too long.");
  bool reassigned = false;
  m_db.transaction([&] {
    // The account's row, held until the binding is in: two registrations at once count
    // one after the other, so together they cannot pass the quota.
    m_db.exec("SELECT 1 FROM users WHERE uid = $1 FOR NO KEY UPDATE", {uid});
    const auto previous = bindingOf(*token);
    // A token already bound to this account adds no row and skips the quota, so a full account can
    // still refresh its devices. With 99 bindings a new token is accepted, with 100 it is refused;
    // one taken over from another account counts as new.
    if (previous != uid &&
        m_db.exec("SELECT count(*) FROM push_bindings WHERE uid = $1", {uid}).integer(0, 0) >=
            kMaxBindingsPerAccount)
      throw AppServerRefusal{429, "The account has too many devices registered."};
    m_db.exec(
        "INSERT INTO push_bindings (token, uid, install_id, device_info, updated_ms)"
        " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (token) DO UPDATE SET uid = excluded.uid,"
        " install_id = excluded.install_id, device_info = excluded.device_info,"
        " updated_ms = excluded.updated_ms",
        {token->get<std::string>(), uid,
         installId != body.end() && installId->is_string() ? PgParam(installId->get<std::string>())
                                                           : std::nullopt,
         info, std::to_string(QDateTime::currentMSecsSinceEpoch())});
    // Uses the binding read before the upsert overwrote it. The same account registering again
    // keeps its waiting mail.
    reassigned = previous.has_value() && *previous != uid;
    // The previous user's unconfirmed mail is not the new user's to read.
    if (reassigned)
      m_db.exec("DELETE FROM push_mail WHERE token = $1", {token->get<std::string>()});
  });
  return {{"reassigned", reassigned}};
}

ordered_json PushHub::unregisterTokens(const ordered_json& body) {
  const auto tokens = body.find("tokens");
  if (tokens == body.end() || !tokens->is_array()) throw badRequest("\"tokens\" must be a list.");
  // Holding a device token is the proof: whoever sends it may release it.
  int removed = 0;
  for (const ordered_json& token : *tokens) {
    if (!token.is_string()) continue;
    // RETURNING makes the deleted rows countable: for ["a", "a", 7] with "a" bound, the first
    // entry adds 1, the second 0 and the number is skipped.
    removed += m_db.exec("DELETE FROM push_bindings WHERE token = $1 RETURNING token",
                         {token.get<std::string>()})
                   .rows();
    // Mail of a released token would wait for nobody.
    m_db.exec("DELETE FROM push_mail WHERE token = $1", {token.get<std::string>()});
  }
  return {{"removed", removed}};
}

ordered_json PushHub::cancelReminder(const std::string& uid, const ordered_json& body) {
  const auto id = body.find("reminderId");
  if (id == body.end() || !id->is_string() || id->get<std::string>().empty())
    throw badRequest("\"reminderId\" must be a text.");
  // Optional, but checked before the loop, where `get<std::string>` would throw on another type.
  const auto exclude = body.find("excludeToken");
  if (exclude != body.end() && !exclude->is_string())
    throw badRequest("\"excludeToken\" must be a text.");
  const std::string reminderId = id->get<std::string>();
  DocumentStorage::Read reminder;
  try {
    reminder = m_documents.read(uid, "reminders", reminderId);
  } catch (const DocumentStoreError& error) {
    // The store's refusals become HTTP answers; errors of other kinds pass on unchanged.
    if (error.code() == DocumentStoreError::kPermissionDenied)
      throw AppServerRefusal{403, "The reminder belongs to another user."};
    if (error.code() == DocumentStoreError::kInvalidArgument) throw badRequest(error.what());
    throw;
  }
  if (!reminder.exists) throw AppServerRefusal{404, "No such reminder."};

  // Only devices still bound to this user hear of it; the one that asked already knows.
  const ordered_json message = {
      {"data",
       ordered_json{{"type", "reminder-cancel"}, {"userId", uid}, {"reminderId", reminderId}}
           .dump()}};
  const auto devices = reminder.data.find("scheduledLocallyBy");
  std::set<std::string> told;
  int sent = 0;
  // A reminder without such a list is no error: the answer is then 0 sent.
  if (devices != reminder.data.end() && devices->is_array()) {
    for (const ordered_json& device : *devices) {
      if (!device.is_string()) continue;
      const std::string token = device.get<std::string>();
      if (exclude != body.end() && token == exclude->get<std::string>()) continue;
      // The set keeps a device listed twice from being told twice. For ["a", "b", "a"] with "b"
      // excluded and "a" bound to `uid`, one message is sent.
      if (bindingOf(token) != uid || !told.insert(token).second) continue;
      // `send` looks the binding up again, so a token released since the check above is not
      // counted.
      if (send(token, message)) ++sent;
    }
  }
  return {{"sent", sent}};
}

std::optional<std::string> PushHub::bindingOf(const std::string& token) {
  const auto rows = m_db.execPrepared("SELECT uid FROM push_bindings WHERE token = $1", {token});
  if (rows.rows() == 0) return std::nullopt;
  return rows.text(0, 0);
}

bool PushHub::send(const std::string& token, const ordered_json& data) {
  bool queued = false;
  // PostgreSQL delivers a notification only on commit, so a listener woken by it finds the row
  // already there. An unbound token returns early with `queued` still false and nothing written.
  m_db.transaction([&] {
    if (!bindingOf(token)) return;
    m_db.execPrepared("INSERT INTO push_mail (token, data) VALUES ($1, $2)", {token, data.dump()});
    // Carries the token alone: a NOTIFY payload must stay under 8000 bytes, which a message need
    // not, while registered tokens end at 4096.
    m_db.execPrepared("SELECT pg_notify($1, $2)", {kMailChannel, token});
    queued = true;
  });
  return queued;
}

std::vector<PushHub::Mail> PushHub::mailbox(const std::string& token) {
  const auto rows =
      m_db.execPrepared("SELECT id, data FROM push_mail WHERE token = $1 ORDER BY id", {token});
  std::vector<Mail> mail;
  // Parsing without exceptions turns an unreadable row into a discarded value, so it does not keep
  // the other mail from being returned.
  for (int i = 0; i < rows.rows(); ++i)
    mail.push_back({rows.integer(i, 0), ordered_json::parse(rows.text(i, 1), nullptr, false)});
  return mail;
}

// Matching the token as well keeps one device from clearing another's mail. Confirming the same id
// twice deletes nothing the second time.
void PushHub::confirm(const std::string& token, long long id) {
  m_db.execPrepared("DELETE FROM push_mail WHERE token = $1 AND id = $2",
                    {token, std::to_string(id)});
}

// One statement, because the deleted bindings are what names the mail to delete. Call it before
// deleting the account's row: the cascade would remove the bindings first and leave `gone` empty.
void PushHub::removeAccountBindings(const std::string& uid) {
  m_db.exec(
      "WITH gone AS (DELETE FROM push_bindings WHERE uid = $1 RETURNING token)"
      " DELETE FROM push_mail m USING gone WHERE m.token = gone.token",
      {uid});
}

}  // namespace meridale
