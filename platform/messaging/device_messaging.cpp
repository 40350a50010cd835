/*
 * Keeps a device's push tokens in an SQLite file and passes each incoming message either to a
 * signal or to a background handler. A subclass calls handOver, which decides by isActive and by
 * whether a handler is set. Background messages go by queued call to MessagingWorker, which is
 * made with its thread on first need and works through its own queue; completion comes back by
 * queued call, so m_inBackground changes on the owner's thread. getToken and deleteToken tell the
 * subclass through tokenMade and tokenDropped, so its mailbox can follow the token.
 */
#include "platform/messaging/device_messaging.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <deque>

#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

[[noreturn]] void throwDeviceFileError(const std::string& message) {
  throw std::runtime_error("Messaging device file: " + message);
}

std::string randomDeviceToken() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string token;
  // sizeof counts the closing NUL, so it is taken off: 26 + 26 + 10 leaves 62 characters, and
  // bounded(62) gives an index from 0 to 61.
  for (int i = 0; i < 20; ++i)
    token += kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))];
  return token;
}

}  // namespace

// Lives on the background thread: runs the handler for one message at a time.
class MessagingWorker : public QObject {
 public:
  explicit MessagingWorker(MessagingService::BackgroundHandler handler)
      : m_handler(std::move(handler)) {}

  void setHandler(MessagingService::BackgroundHandler handler) { m_handler = std::move(handler); }

  // `handled` runs on this thread after each message.
  void enqueue(qint64 id, RemoteMessage message, std::function<void(qint64)> handled) {
    m_queue.push_back({id, std::move(message), std::move(handled)});
    // While a drain is suspended in a handler, m_draining is still set, so a new message only
    // joins the queue and the running loop picks it up.
    if (!m_draining) startDetached(drain());
  }

 private:
  struct Queued {
    qint64 id = 0;
    RemoteMessage message;
    std::function<void(qint64)> handled;
  };

  QCoro::Task<> drain() {
    m_draining = true;
    while (!m_queue.empty()) {
      Queued next = std::move(m_queue.front());
      m_queue.pop_front();
      try {
        co_await m_handler(std::move(next.message));
      } catch (const std::exception& error) {
        // Done all the same: a message that always fails must not come back for ever.
        VellLogger::error(
            "The background push handler failed",
            {.error = LogError(error), .data = nlohmann::ordered_json{{"id", next.id}}});
      }
      next.handled(next.id);
    }
    m_draining = false;
  }

  MessagingService::BackgroundHandler m_handler;
  std::deque<Queued> m_queue;
  bool m_draining = false;
};

DeviceMessaging::DeviceMessaging(DeviceOptions options) : m_options(std::move(options)) {
  if (m_options.devicePath.isEmpty()) {
    m_options.devicePath =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/messaging.sqlite";
  }
  if (!m_options.notifications) m_options.notifications = &LocalNotifications::forThisThread();
  if (!m_options.makeToken) m_options.makeToken = randomDeviceToken;
  if (!m_options.isActive) {
    m_options.isActive = [] {
      // Without a QGuiApplication the cast gives null, so a process with no GUI counts as not in
      // front.
      return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
             QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
  }
  SqliteDatabase::makePrivateFolder(QFileInfo(m_options.devicePath).absolutePath());
  m_device = std::make_unique<SqliteDatabase>(m_options.devicePath, throwDeviceFileError);
  m_device->exec("CREATE TABLE IF NOT EXISTS device (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  // A token from an earlier run is known from here on, so currentToken can answer before getToken
  // is called.
  m_token = storedValue("token");
}

DeviceMessaging::~DeviceMessaging() {
  if (m_workerThread.isRunning()) {
    // A handler still waiting is dropped; its message stays in the mailbox for the next run.
    m_workerThread.quit();
    // The thread must have ended before the worker is deleted below, as a handler may be running
    // on it until then.
    m_workerThread.wait();
  }
  delete m_worker;
}

std::optional<std::string> DeviceMessaging::storedValue(const char* key) {
  SqliteStatement select(*m_device, "SELECT value FROM device WHERE key = ?");
  select.bind(1, std::string(key));
  if (!select.step()) return std::nullopt;
  return select.text(0);
}

void DeviceMessaging::storeValue(const char* key, const std::string& value) {
  SqliteStatement put(*m_device, "INSERT OR REPLACE INTO device (key, value) VALUES (?, ?)");
  put.bind(1, std::string(key)).bind(2, value);
  put.step();
}

// A missing notification server outweighs the permission and is reported as permanent; a
// permission that was turned off is denied but not permanent.
QCoro::Task<MessagingNotificationSettings> DeviceMessaging::getNotificationSettings() {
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

QCoro::Task<MessagingNotificationSettings> DeviceMessaging::requestPermission() {
  LocalNotifications& notifications = *m_options.notifications;
  co_await notifications.requestPermission();
  co_return co_await getNotificationSettings();
}

QCoro::Task<std::optional<std::string>> DeviceMessaging::getToken() {
  if (m_options.withholdApnsToken) {
    throw MessagingError("apns-token-not-set", "The Apple push token has not arrived yet.");
  }
  if (!m_token) {
    m_token = m_options.makeToken();
    storeValue("token", *m_token);
  }
  // Told on each call, not just for a new token, so an override must accept the same token
  // repeatedly; a mailbox lost in between is opened again this way.
  tokenMade(*m_token);
  std::optional<std::string> token = m_token;
  co_return token;
}

QCoro::Task<std::optional<std::string>> DeviceMessaging::getAPNSToken() {
  if (m_options.withholdApnsToken) co_return std::nullopt;
  std::optional<std::string> apns = storedValue("apns");
  if (!apns) {
    // Stable per device: made once and kept with the device's other values.
    const QByteArray seed = QByteArray::fromStdString(randomDeviceToken() + randomDeviceToken());
    // Two tokens of 20 characters seed the hash with 40; SHA-256 gives 32 bytes, so the hex text
    // is 64 characters long.
    apns = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().toStdString();
    storeValue("apns", *apns);
  }
  co_return apns;
}

QCoro::Task<> DeviceMessaging::deleteToken() {
  if (!m_token) co_return;
  const std::string old = *m_token;
  // The mailbox goes first, while the token is still stored: if this throws, the token stays in
  // place and deleteToken can be repeated.
  tokenDropped(old);
  SqliteStatement forget(*m_device, "DELETE FROM device WHERE key = 'token'");
  forget.step();
  m_token.reset();
  // The next token is made at once and announced, as the messaging service does.
  QPointer<DeviceMessaging> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        // self is passed as an argument because a parameter is copied into the coroutine's frame,
        // while captures would die with the temporary lambda.
        startDetached([](QPointer<DeviceMessaging> s) -> QCoro::Task<> {
          const std::optional<std::string> fresh = co_await s->getToken();
          if (s && fresh) emit s->tokenRefreshed(QString::fromStdString(*fresh));
        }(self));
      },
      Qt::QueuedConnection);
}

QCoro::Task<std::optional<RemoteMessage>> DeviceMessaging::getInitialMessage() {
  // The server sends data-only messages: none opens the app.
  co_return std::nullopt;
}

// Replaces the handler for later messages and, once a worker exists, for those waiting in its
// queue too, as drain reads m_handler anew for each message.
void DeviceMessaging::onBackgroundMessage(BackgroundHandler handler) {
  m_background = std::move(handler);
  if (m_worker) {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, handler = m_background] { worker->setHandler(handler); },
        Qt::QueuedConnection);
  }
}

void DeviceMessaging::handOver(qint64 id, RemoteMessage message, std::function<void(qint64)> done) {
  // With no handler set, a message goes to the foreground signal even when the app is not in
  // front.
  if (m_options.isActive() || !m_background) {
    done(id);
    emit foregroundMessage(message);
    return;
  }
  if (!m_worker) {
    m_worker = new MessagingWorker(m_background);
    m_worker->moveToThread(&m_workerThread);
    m_workerThread.setObjectName("push-background");
    m_workerThread.start();
  }
  // Marked before the message is posted, so a second delivery of the same id is recognised while
  // the first is under way.
  m_inBackground.insert(id);
  // The worker never outlives this object: the destructor stops its thread first.
  auto handled = [this, done = std::move(done)](qint64 finished) {
    QMetaObject::invokeMethod(
        this,
        [this, done, finished] {
          // done records the id as finished before the mark is lifted, so the id does not look new
          // in between.
          done(finished);
          m_inBackground.erase(finished);
          emit backgroundMessageHandled();
        },
        Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(
      m_worker,
      [worker = m_worker, id, message = std::move(message),
       handled = std::move(handled)]() mutable {
        worker->enqueue(id, std::move(message), std::move(handled));
      },
      Qt::QueuedConnection);
}

}  // namespace meridale
