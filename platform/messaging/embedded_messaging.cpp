#include "platform/messaging/embedded_messaging.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <deque>

#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/sqlite/sqlite_change_watcher.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

[[noreturn]] void throwHubError(const std::string& message) {
  throw std::runtime_error("Push hub: " + message);
}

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

std::string randomToken() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string token;
  for (int i = 0; i < 20; ++i)
    token += kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))];
  return token;
}

qint64 dataVersion(SqliteDatabase& db) {
  SqliteStatement version(db, "PRAGMA data_version");
  return version.step() ? version.integer(0) : -1;
}

}  // namespace

// Lives on the background thread: runs the handler for one message at a time, then removes
// the message from the mailbox over a connection of its own.
class MessagingWorker : public QObject {
 public:
  MessagingWorker(QString hubPath, MessagingService::BackgroundHandler handler)
      : m_hubPath(std::move(hubPath)), m_handler(std::move(handler)) {}

  void setHandler(MessagingService::BackgroundHandler handler) { m_handler = std::move(handler); }

  // `done` runs on this thread after each message is removed.
  void enqueue(qint64 id, RemoteMessage message, std::function<void(qint64)> done) {
    m_queue.push_back({id, std::move(message), std::move(done)});
    if (!m_draining) startDetached(drain());
  }

 private:
  struct Queued {
    qint64 id = 0;
    RemoteMessage message;
    std::function<void(qint64)> done;
  };

  QCoro::Task<> drain() {
    m_draining = true;
    while (!m_queue.empty()) {
      Queued next = std::move(m_queue.front());
      m_queue.pop_front();
      try {
        co_await m_handler(std::move(next.message));
      } catch (const std::exception& error) {
        // Removed all the same: a message that always fails must not come back for ever.
        VellLogger::error("The background push handler failed",
                          {.error = LogError(error), .data = ordered_json{{"id", next.id}}});
      }
      remove(next.id);
      next.done(next.id);
    }
    m_draining = false;
  }

  void remove(qint64 id) {
    try {
      if (!m_hub) m_hub = openHub(m_hubPath);
      SqliteStatement drop(*m_hub, "DELETE FROM messages WHERE id = ?");
      drop.bind(1, id);
      drop.step();
    } catch (const std::exception& error) {
      VellLogger::warning("Could not remove a handled push from the mailbox",
                          {.data = ordered_json{{"id", id}, {"error", error.what()}}});
    }
  }

  QString m_hubPath;
  MessagingService::BackgroundHandler m_handler;
  std::unique_ptr<SqliteDatabase> m_hub;
  std::deque<Queued> m_queue;
  bool m_draining = false;
};

QString EmbeddedMessaging::defaultHubPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         "/cloud/push_hub.sqlite";
}

EmbeddedMessaging::EmbeddedMessaging() : EmbeddedMessaging(Options{}) {}

EmbeddedMessaging::EmbeddedMessaging(Options options) : m_options(std::move(options)) {
  if (m_options.hubPath.isEmpty()) m_options.hubPath = defaultHubPath();
  if (m_options.devicePath.isEmpty()) {
    m_options.devicePath =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/messaging.sqlite";
  }
  if (!m_options.notifications) m_options.notifications = &LocalNotifications::forThisThread();
  if (!m_options.makeToken) m_options.makeToken = randomToken;
  if (!m_options.isActive) {
    m_options.isActive = [] {
      return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
  }
  m_hub = openHub(m_options.hubPath);
  SqliteDatabase::makePrivateFolder(QFileInfo(m_options.devicePath).absolutePath());
  m_device = std::make_unique<SqliteDatabase>(m_options.devicePath, throwHubError);
  m_device->exec("CREATE TABLE IF NOT EXISTS device (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  m_token = storedValue("token");
  m_hubChanges = std::make_unique<SqliteChangeWatcher>(m_options.hubPath, m_options.pollIntervalMs);
  connect(m_hubChanges.get(), &SqliteChangeWatcher::mayHaveChanged, this, &EmbeddedMessaging::poll);
  // Messages that waited while this device's process was not running.
  QMetaObject::invokeMethod(this, &EmbeddedMessaging::poll, Qt::QueuedConnection);
}

EmbeddedMessaging::~EmbeddedMessaging() {
  m_hubChanges.reset();
  if (m_workerThread.isRunning()) {
    // A handler still waiting is dropped; its message stays in the mailbox for the next run.
    m_workerThread.quit();
    m_workerThread.wait();
  }
  delete m_worker;
}

std::optional<std::string> EmbeddedMessaging::storedValue(const char* key) {
  SqliteStatement select(*m_device, "SELECT value FROM device WHERE key = ?");
  select.bind(1, std::string(key));
  if (!select.step()) return std::nullopt;
  return select.text(0);
}

void EmbeddedMessaging::storeValue(const char* key, const std::string& value) {
  SqliteStatement put(*m_device, "INSERT OR REPLACE INTO device (key, value) VALUES (?, ?)");
  put.bind(1, std::string(key)).bind(2, value);
  put.step();
}

QCoro::Task<MessagingNotificationSettings> EmbeddedMessaging::getNotificationSettings() {
  LocalNotifications& notifications = *m_options.notifications;
  const bool server = co_await notifications.hasNotificationServer();
  if (!server) co_return MessagingNotificationSettings{AuthorizationStatus::denied, true};
  switch (notifications.permission()) {
    case NotificationPermission::allowed:
      co_return MessagingNotificationSettings{AuthorizationStatus::authorized};
    case NotificationPermission::turnedOff:
      co_return MessagingNotificationSettings{AuthorizationStatus::denied};
    case NotificationPermission::notAsked:
      break;
  }
  co_return MessagingNotificationSettings{AuthorizationStatus::notDetermined};
}

QCoro::Task<MessagingNotificationSettings> EmbeddedMessaging::requestPermission() {
  LocalNotifications& notifications = *m_options.notifications;
  co_await notifications.requestPermission();
  co_return co_await getNotificationSettings();
}

QCoro::Task<std::optional<std::string>> EmbeddedMessaging::getToken() {
  if (m_options.withholdApnsToken) {
    throw MessagingError("apns-token-not-set", "The Apple push token has not arrived yet.");
  }
  const bool made = !m_token;
  if (made) {
    m_token = m_options.makeToken();
    storeValue("token", *m_token);
  }
  SqliteStatement open(*m_hub, "INSERT OR IGNORE INTO mailboxes (token) VALUES (?)");
  open.bind(1, *m_token);
  open.step();
  std::optional<std::string> token = m_token;
  co_return token;
}

QCoro::Task<std::optional<std::string>> EmbeddedMessaging::getAPNSToken() {
  if (m_options.withholdApnsToken) co_return std::nullopt;
  std::optional<std::string> apns = storedValue("apns");
  if (!apns) {
    // Stable per device: made once and kept with the device's other values.
    const QByteArray seed = QByteArray::fromStdString(randomToken() + randomToken());
    apns = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().toStdString();
    storeValue("apns", *apns);
  }
  co_return apns;
}

QCoro::Task<> EmbeddedMessaging::deleteToken() {
  if (!m_token) co_return;
  const std::string old = *m_token;
  m_hub->transaction([&] {
    SqliteStatement drop(*m_hub, "DELETE FROM mailboxes WHERE token = ?");
    drop.bind(1, old);
    drop.step();
    SqliteStatement messages(*m_hub, "DELETE FROM messages WHERE token = ?");
    messages.bind(1, old);
    messages.step();
  });
  SqliteStatement forget(*m_device, "DELETE FROM device WHERE key = 'token'");
  forget.step();
  m_token.reset();
  // The next token is made at once and announced, as the messaging service does.
  QPointer<EmbeddedMessaging> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        startDetached([](QPointer<EmbeddedMessaging> s) -> QCoro::Task<> {
          const std::optional<std::string> fresh = co_await s->getToken();
          if (s && fresh) emit s->tokenRefreshed(QString::fromStdString(*fresh));
        }(self));
      },
      Qt::QueuedConnection);
}

QCoro::Task<std::optional<RemoteMessage>> EmbeddedMessaging::getInitialMessage() {
  // The server sends data-only messages: none opens the app.
  co_return std::nullopt;
}

void EmbeddedMessaging::onBackgroundMessage(BackgroundHandler handler) {
  m_background = std::move(handler);
  if (m_worker) {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, handler = m_background] { worker->setHandler(handler); },
        Qt::QueuedConnection);
  }
}

void EmbeddedMessaging::handInBackground(qint64 id, RemoteMessage message) {
  if (!m_worker) {
    m_worker = new MessagingWorker(m_options.hubPath, m_background);
    m_worker->moveToThread(&m_workerThread);
    m_workerThread.setObjectName("push-background");
    m_workerThread.start();
  }
  m_inBackground.insert(id);
  // The worker never outlives this object: the destructor stops its thread first.
  auto done = [this](qint64 handled) {
    QMetaObject::invokeMethod(
        this,
        [this, handled] {
          m_inBackground.erase(handled);
          emit backgroundMessageHandled();
        },
        Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(
      m_worker,
      [worker = m_worker, id, message = std::move(message), done = std::move(done)]() mutable {
        worker->enqueue(id, std::move(message), std::move(done));
      },
      Qt::QueuedConnection);
}

bool EmbeddedMessaging::send(const QString& hubPath, const std::string& token,
                             const ordered_json& data) {
  auto hub = openHub(hubPath);
  bool delivered = false;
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

void EmbeddedMessaging::poll() {
  if (!m_token) return;
  try {
    const qint64 version = dataVersion(*m_hub);
    if (version == m_dataVersion) return;
    m_dataVersion = version;
    std::vector<std::pair<qint64, RemoteMessage>> arrived;
    {
      SqliteStatement select(*m_hub, "SELECT id, data FROM messages WHERE token = ? ORDER BY id");
      select.bind(1, *m_token);
      while (select.step()) {
        RemoteMessage message;
        message.messageId = std::to_string(select.integer(0));
        ordered_json data = ordered_json::parse(select.text(1), nullptr, false);
        if (data.is_object()) message.data = std::move(data);
        arrived.emplace_back(select.integer(0), std::move(message));
      }
    }
    for (auto& [id, message] : arrived) {
      if (m_inBackground.contains(id)) continue;
      if (!m_options.isActive() && m_background) {
        handInBackground(id, std::move(message));
        continue;
      }
      SqliteStatement remove(*m_hub, "DELETE FROM messages WHERE id = ?");
      remove.bind(1, id);
      remove.step();
      emit foregroundMessage(message);
    }
    // Our own deletions changed nothing another connection needs to announce.
    m_dataVersion = dataVersion(*m_hub);
  } catch (const std::exception& error) {
    VellLogger::warning("Could not read the push mailbox",
                        {.data = ordered_json{{"error", error.what()}}});
  }
}

}  // namespace meridale
