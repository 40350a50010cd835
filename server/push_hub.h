#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
#include "server/pg_schema.h"

namespace meridale {

class DocumentStorage;
class PgConnection;

/// The push hub and the application server's endpoints on PostgreSQL: device tokens bound
/// to users, one mailbox per device token, and "reminders/cancel" telling a reminder's
/// other devices. A message waits in its mailbox until the device confirms it; every
/// server hears of new mail through NOTIFY and hands it to the device's socket.
class PushHub {
 public:
  static constexpr const char* kMailChannel = "meridale_push";

  /// Creates the tables when missing; throws `PgError`.
  PushHub(PgConnection& db, DocumentStorage& documents, SchemaStep schema = SchemaStep::ensure);
  /// Creates what the catalogue shows missing of the tables; throws `PgError`.
  static void ensureSchema(PgConnection& db);

  /// "notifications/register": binds `body.token` to `uid`; {"reassigned"}.
  nlohmann::ordered_json registerToken(const std::string& uid, const nlohmann::ordered_json& body);
  /// "notifications/unregister": drops the bindings of `body.tokens`; {"removed"}.
  nlohmann::ordered_json unregisterTokens(const nlohmann::ordered_json& body);
  /// "reminders/cancel": tells the devices in the reminder's "scheduledLocallyBy" still
  /// bound to `uid`, but `body.excludeToken`; {"sent"}.
  nlohmann::ordered_json cancelReminder(const std::string& uid, const nlohmann::ordered_json& body);

  /// The uid `token` is bound to.
  std::optional<std::string> bindingOf(const std::string& token);
  /// Queues `data` for the device holding `token`; false when none holds it.
  bool send(const std::string& token, const nlohmann::ordered_json& data);

  struct Mail {
    long long id = 0;
    nlohmann::ordered_json data;
  };
  /// The mail waiting for `token`, oldest first.
  std::vector<Mail> mailbox(const std::string& token);
  /// Removes a delivered message of `token`'s mailbox.
  void confirm(const std::string& token, long long id);
  /// Removes, inside the caller's transaction, account `uid`'s bindings and their mail.
  void removeAccountBindings(const std::string& uid);

 private:
  PgConnection& m_db;
  DocumentStorage& m_documents;
};

/// A request the application server refuses, with its HTTP status.
struct AppServerRefusal {
  int status;
  std::string message;
};

}  // namespace meridale
