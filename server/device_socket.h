#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cloud_rules/document_query.h"
#include "server/document_storage.h"

class QWebSocket;

namespace meridale {

class CloudServer;

/// One device's WebSocket: its identity, its listeners and its writes. Nothing but "hello"
/// is taken before a valid identity token; every listener and write is judged as its user.
class DeviceSocket : public QObject {
  Q_OBJECT

 public:
  DeviceSocket(CloudServer& server, std::unique_ptr<QWebSocket> socket);
  ~DeviceSocket() override;

  /// The push token whose mailbox this device receives; empty for none.
  const std::string& pushToken() const { return m_pushToken; }
  /// Sends the mail waiting in the device's mailbox.
  void deliverMail();

  /// Re-reads the listeners `changes` can affect and sends those whose answer changed.
  void deliver(const std::vector<DocumentStorage::Change>& changes);
  /// Re-reads every listener and sends those whose answer changed.
  void resync();

  /// The user the device said hello as; none before a hello or after its identity ended.
  const std::optional<std::string>& uid() const { return m_uid; }
  /// The session its identity token names.
  const std::string& sessionId() const { return m_sessionId; }
  /// Ends the device's identity (its account is gone): its listeners and mail stop, and it
  /// is told to sign in again.
  void endIdentity();

 signals:
  void closed();

 private:
  struct Listener {
    bool isQuery = false;
    std::string collection;
    std::string id;
    DocumentQuery query;
    nlohmann::ordered_json last;
    /// The ids a query listener's last answer held.
    std::set<std::string> lastIds;
  };

  void receive(const QString& text);
  void handle(const nlohmann::ordered_json& message);
  void send(const nlohmann::ordered_json& message);
  void sendError(const std::string& code, const std::string& message,
                 const nlohmann::ordered_json& target = nullptr);
  // Whether the token still holds. The account is not asked: its deletion is announced, and
  // the server ends the device's identity then.
  bool identityStillValid();
  // Sends the listener's answer when it differs from the last one; false when it failed.
  bool refresh(long long target, Listener& listener, bool force);
  /// A document listener brought up to `change`, the change log's last word on its document,
  /// as of `version`.
  void refreshFrom(long long target, Listener& listener, const DocumentStorage::Change& change,
                   long long version);

  CloudServer& m_server;
  std::unique_ptr<QWebSocket> m_socket;
  std::optional<std::string> m_uid;
  std::string m_token;
  std::string m_sessionId;
  std::string m_clientId;
  std::string m_pushToken;
  std::set<long long> m_mailSent;
  std::map<long long, Listener> m_listeners;
};

}  // namespace meridale
