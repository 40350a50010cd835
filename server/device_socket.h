#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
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
struct CloudBackend;

/// One device's WebSocket: its identity, its listeners and its writes. Nothing but "hello"
/// is taken before a valid identity token; every listener and write is judged as its user.
///
/// The device's messages are handled one at a time, in order, each step's database work on
/// the server's database threads; writes are handed to the server's writer and may run
/// ahead, but any other message waits for the answers to the writes before it.
class DeviceSocket : public QObject {
  Q_OBJECT

 public:
  DeviceSocket(CloudServer& server, std::unique_ptr<QWebSocket> socket);
  ~DeviceSocket() override;

  /// The push token whose mailbox this device receives; empty for none.
  const std::string& pushToken() const { return m_pushToken; }
  /// Sends the mail waiting in the device's mailbox.
  void deliverMail();

  /// Brings the listeners `changes` can affect up to date and sends those whose answer
  /// changed.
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
  // A listener's fresh answer: a document or a query's rows, or the error that ends it.
  struct Answer {
    std::optional<DocumentStoreError> error;
    nlohmann::ordered_json snapshot;
    /// The ids of the whole answer, every page's.
    std::set<std::string> ids;
    long long version = 0;
    std::optional<std::string> nextPageToken;
    /// A later page's documents as JSON text, kept so until sent: held pages cost their
    /// bytes only.
    std::string docsText;
    /// The pages after the first, read with it.
    std::vector<Answer> laterPages;
    /// Of an answer of several pages: a digest of them all, to tell whether it changed.
    QByteArray digest;
  };
  struct Listener {
    bool isQuery = false;
    std::string collection;
    std::string id;
    DocumentQuery query;
    nlohmann::ordered_json last;
    /// The ids a query listener's last answer held, on all its pages.
    std::set<std::string> lastIds;
    /// The change log's version of the last answer, all of whose pages were read at it.
    long long version = -1;
    /// The token of the page the device may ask for next; none when the answer is whole.
    std::optional<std::string> nextPageToken;
    /// The pages of the last answer the device has yet to take, in order.
    std::vector<Answer> heldPages;
    /// The digest of the last answer sent, when it has several pages.
    QByteArray digest;
    /// When the answer was last read (ms on the socket's clock).
    qint64 readAtMs = 0;
    /// A change may have altered the answer since it was read: it is read again once it
    /// may be.
    bool stale = false;
    bool rereadScheduled = false;
  };
  struct Step {
    std::function<void()> run;
    // Waits for the answers to the writes queued before it.
    bool afterWrites = true;
  };

  void receive(const QString& text);
  void handle(const nlohmann::ordered_json& message);
  void hello(const std::string& type, const nlohmann::ordered_json& message);
  void listen(const nlohmann::ordered_json& message);
  void page(const nlohmann::ordered_json& message);
  void write(const nlohmann::ordered_json& message);
  void writes(const nlohmann::ordered_json& message);
  void send(const nlohmann::ordered_json& message);
  void sendError(const std::string& code, const std::string& message,
                 const nlohmann::ordered_json& target = nullptr);

  // Adds a step; steps run one at a time, each ending with `stepDone()`.
  void enqueue(Step step);
  void pump();
  void stepDone();
  // Runs `work` on a database thread, then `then` with its result here, unless the device
  // is gone or its identity changed meanwhile (the step ends then). A failure is sent as
  // an error and ends the step.
  template <class T>
  void onDatabase(std::function<T(CloudBackend&)> work, std::function<void(T&)> then);

  // Whether the token still holds. The account is not asked: its deletion is announced, and
  // the server ends the device's identity then.
  bool identityStillValid();
  // Reads the listeners of `targets` afresh and sends those whose answer changed.
  void refresh(std::vector<long long> targets, bool force);
  // Reads a listener's answer as `uid`, on a database thread: a query's every page at once,
  // within `maxAnswerBytes`.
  static Answer read(CloudBackend& backend, const std::optional<std::string>& uid,
                     const Listener& listener, qsizetype maxAnswerBytes);
  // How long until a query listener's answer may be read again: one of several pages not
  // sooner than an interval after the last read.
  qint64 rereadDelay(const Listener& listener) const;
  // Whether the listener `target`, which a change may have altered, is read again now: not
  // while its device takes its pages, nor within the interval; else it is marked stale and
  // read once it may be.
  bool mayReadAgain(Listener& listener, long long target);
  // Reads the listener `target` again once it may be, if a change has made it stale.
  void scheduleReread(long long target);
  // Takes `answer` for the listener `target`: sends it when it differs (or `force`).
  void take(long long target, Answer& answer, bool force);
  // Takes a page after the first for the listener `target` and sends it.
  void takePage(long long target, Answer& page);
  /// A document listener brought up to `change`, the change log's last word on its document,
  /// as of `version`.
  void refreshFrom(long long target, Listener& listener, const DocumentStorage::Change& change,
                   long long version);
  void deliverWaitingChanges();
  void deliverMailNow();
  // Pings the device, or closes it when it said nothing since the ping before.
  void checkAlive();

  CloudServer& m_server;
  std::unique_ptr<QWebSocket> m_socket;
  QElapsedTimer m_clock;
  QTimer m_pinger;
  // When the device was last heard from (a message or a pong), on `m_clock`.
  qint64 m_heardAtMs = 0;
  // When the last ping went out; none yet.
  qint64 m_pingedAtMs = -1;
  // The bytes still waiting to go out to the device when the last ping went.
  qint64 m_queuedAtPing = 0;
  std::optional<std::string> m_uid;
  // Grows whenever the identity is taken or ends: a step begun under another one is void.
  long long m_identity = 0;
  std::string m_token;
  std::string m_sessionId;
  std::string m_clientId;
  std::string m_pushToken;
  std::set<long long> m_mailSent;
  std::map<long long, Listener> m_listeners;
  std::deque<Step> m_steps;
  bool m_stepRunning = false;
  int m_writesInFlight = 0;
  // Changes, a full re-read and mail that wait for a step of their own, gathered.
  std::vector<DocumentStorage::Change> m_waitingChanges;
  bool m_deliveryQueued = false;
  bool m_resyncQueued = false;
  bool m_mailQueued = false;
};

}  // namespace meridale
