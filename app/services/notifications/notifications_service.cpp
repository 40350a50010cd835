/*
 * Registers this device's push token with the application server for the signed-in user and
 * withdraws it again on reset. Tokens arrive by two paths, a refresh signal from messaging and
 * checkPermissionsAndRegisterForNotifications, and both end in onFcmTokenChanged, which posts the
 * token and then stores a local record of it. That record lets the check skip a token registered
 * recently and tells reset which tokens to release. Since these coroutines suspend often, a
 * registration carries the user and the reset epoch it started with, and both are compared with
 * the present values before and after the request.
 */
#include "app/services/notifications/notifications_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <atomic>

#include "app/services/notifications/notification_prompts.h"
#include "packages/core/generate_id.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/exception_text.h"
#include "packages/tamsel/with_timeout.h"
#include "packages/vell_logger/scoped_logger.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// These names address data already stored on the device. Under a changed name the old token record
// would no longer be found, so reset could not release the tokens listed in it, and a new install
// id would be made.
const QString kRegisteredTokensKey = QStringLiteral("registered_fcm_tokens");
const QString kInstallIdKey = QStringLiteral("fcm_install_id");
const QString kPermissionAskedKey = QStringLiteral("is_notification_permission_asked_before");
const QString kRegisterPath = QStringLiteral("notifications/register");
const QString kUnregisterPath = QStringLiteral("notifications/unregister");
constexpr std::chrono::milliseconds kRegisterTimeout = 15s;
constexpr std::chrono::milliseconds kReleaseTimeout = 5s;
constexpr std::chrono::milliseconds kDeleteTimeout = 5s;
// One wait follows each failed attempt but the last, so the array needs one element fewer than
// kApnsAttempts. The five waits add up to 5750 ms, which is the longest time spent sleeping before
// the APNS token is given up.
constexpr std::chrono::milliseconds kApnsWaits[] = {250ms, 500ms, 1000ms, 2000ms, 2000ms};
constexpr int kApnsAttempts = 6;
// Same rule as above: two waits serve three attempts, 750 ms of sleeping at most. Raising
// kTokenAttempts without adding a wait would read past the end of the array.
constexpr std::chrono::milliseconds kTokenWaits[] = {250ms, 500ms};
constexpr int kTokenAttempts = 3;

// Kept outside the service so that the count outlives any one instance: a registration begun
// before a reset still sees the change after the service has been replaced. It only grows, by one
// per reset.
std::atomic<int> g_resetEpoch{0};

// Tokens are credentials of the device: logs carry a short hash instead.
std::string tokenHash(const std::string& token) {
  // SHA-256 gives 64 hex digits and the first 12 are kept. The same token gives the same 12
  // digits, so log lines about one token can still be matched.
  return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256)
      .toHex()
      .left(12)
      .toStdString();
}

// Reads at most 256 bytes and trims the surrounding white space, such as the newline that ends a
// one-line system file. A file that cannot be opened gives an empty string, the same result as an
// empty file.
std::string readTextFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(256)).trimmed().toStdString();
}

// A missing value becomes JSON null, so the key is still present in the request body.
ordered_json optionalJson(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

}  // namespace

std::string toName(TokenRegistrationVerdict verdict) {
  switch (verdict) {
    case TokenRegistrationVerdict::tornDown:
      return "tornDown";
    case TokenRegistrationVerdict::signedOut:
      return "signedOut";
    case TokenRegistrationVerdict::accountChanged:
      return "accountChanged";
    case TokenRegistrationVerdict::proceed:
      break;
  }
  return "proceed";
}

std::string toString(TokenRegistrationVerdict verdict) {
  return "TokenRegistrationVerdict." + toName(verdict);
}

// The epoch is compared first, so a reset wins over whatever the user is now. For example, with
// captured epoch 3 and current epoch 4 the verdict is tornDown even if the same user has signed in
// again, because the reset withdrew what the older registration relied on.
TokenRegistrationVerdict evaluateTokenRegistration(int capturedEpoch,
                                                   const std::string& capturedUid, int currentEpoch,
                                                   const std::optional<std::string>& currentUid) {
  if (capturedEpoch != currentEpoch) return TokenRegistrationVerdict::tornDown;
  if (!currentUid) return TokenRegistrationVerdict::signedOut;
  if (*currentUid == capturedUid) return TokenRegistrationVerdict::proceed;
  return TokenRegistrationVerdict::accountChanged;
}

ordered_json RegisteredFcmToken::toJson() const {
  return {{"token", token}, {"uid", uid}, {"updatedAt", updatedAt}};
}

bool isTokenRegistrationCurrent(std::int64_t nowMs, const std::vector<RegisteredFcmToken>& entries,
                                const std::string& token, const std::string& uid) {
  for (const RegisteredFcmToken& entry : entries) {
    if (entry.token != token || entry.uid != uid) continue;
    // Age 0 counts as current and exactly 24 hours does not: an entry made at 1,000 is current at
    // 86,400,999 and stale at 86,401,000. A negative age means the clock was set back since; such
    // an entry is not believed, and the token is registered again.
    const std::int64_t age = nowMs - entry.updatedAt;
    if (age >= 0 && age < kRegistrationLifetimeMs) return true;
  }
  return false;
}

int resetEpoch() { return g_resetEpoch.load(); }

// Fills in only the timers, clock and device information. The messaging pointer, currentUid and
// post have no default and are used without a check, so the caller must supply them, and the
// messaging object must outlive the service.
NotificationsService::NotificationsService(Dependencies dependencies)
    : m_deps(std::move(dependencies)) {
  if (!m_deps.timers) m_deps.timers = &TimerSource::qt();
  if (!m_deps.nowMs) m_deps.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (!m_deps.deviceInfo) m_deps.deviceInfo = &NotificationsService::getDeviceInfo;
}

NotificationsService::~NotificationsService() { onDispose(); }

QCoro::Task<> NotificationsService::init() {
  if (!m_deps.messaging->isSupported()) {
    VellLogger::warning<NotificationsService>(
        "[FCM] Firebase Messaging is not supported on this platform.");
    co_return;
  }
  VellLogger::info<NotificationsService>("[FCM] Initializing Firebase Messaging...");
  // Dropping an earlier connection first means a second init leaves one handler, not two that
  // would each register the same refreshed token.
  QObject::disconnect(m_refreshSubscription);
  m_refreshSubscription = connect(
      m_deps.messaging, &MessagingService::tokenRefreshed, this,
      [this](const QString& token) { startDetached(onTokenRefreshed(token.toStdString())); });
}

void NotificationsService::onDispose() { QObject::disconnect(m_refreshSubscription); }

// The timer handle is a local of the coroutine, so it stays in the frame until the completer fires
// and the wait ends. Going through m_deps.timers lets a substitute timer source control the retry
// delays.
QCoro::Task<> NotificationsService::sleep(std::chrono::milliseconds delay) {
  Completer<void> done;
  auto timer = m_deps.timers->start(delay, [done]() mutable { done.complete(); });
  co_await done.future();
}

// Registers the new token without consulting the local record, unlike the check on resume. The
// APNS token is read once, without retries, and a failure there is only logged: the registration
// goes on with none in its place.
QCoro::Task<> NotificationsService::onTokenRefreshed(std::string token) {
  const std::optional<std::string> uid = m_deps.currentUid();
  if (!uid) {
    VellLogger::warning<NotificationsService>(
        "[FCM] Token refreshed while signed out; nothing to register.");
    co_return;
  }
  std::optional<std::string> apns;
  try {
    apns = co_await m_deps.messaging->getAPNSToken();
  } catch (const std::exception& error) {
    VellLogger::warning<NotificationsService>("[FCM] Could not read APNS token on refresh",
                                              {.data = ordered_json{{"error", error.what()}}});
  }
  const int epoch = resetEpoch();
  std::string capturedUid = *uid;
  co_await onFcmTokenChanged(std::move(token), std::move(apns), epoch, std::move(capturedUid));
}

// Works in two stages, because the messaging token is only asked for once an APNS token is there.
// An empty APNS answer and a thrown error both count as a failed attempt. With no APNS token after
// six attempts the second stage is skipped.
QCoro::Task<std::pair<std::optional<std::string>, std::optional<std::string>>>
NotificationsService::retrieveFcmToken() {
  std::optional<std::string> apns;
  for (int attempt = 0; attempt < kApnsAttempts; ++attempt) {
    try {
      std::optional<std::string> answer = co_await m_deps.messaging->getAPNSToken();
      if (answer && !answer->empty()) {
        apns = std::move(answer);
        break;
      }
    } catch (const std::exception& error) {
      VellLogger::warning<NotificationsService>(
          "[FCM] getAPNSToken threw",
          {.data = ordered_json{{"attempt", attempt}, {"error", error.what()}}});
    }
    if (attempt < kApnsAttempts - 1) {
      const std::chrono::milliseconds wait = kApnsWaits[attempt];
      co_await sleep(wait);
    }
  }
  if (!apns) {
    VellLogger::warning<NotificationsService>(
        "[FCM] APNS token never arrived; skipping registration this time.");
    co_return std::pair{std::nullopt, std::nullopt};
  }
  for (int attempt = 0; attempt < kTokenAttempts; ++attempt) {
    // The error code is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the retry has to sleep.
    std::optional<std::string> code;
    try {
      std::optional<std::string> token = co_await m_deps.messaging->getToken();
      co_return std::pair{std::move(token), apns};
    } catch (const MessagingError& error) {
      code = error.code();
    }
    // Only this code is worth another try. If it comes back each time, attempts 0 and 1 sleep 250
    // ms and 500 ms, and attempt 2 falls through to the warning and returns no token. Any other
    // code ends the loop at once.
    if (*code == "apns-token-not-set" && attempt < kTokenAttempts - 1) {
      const std::chrono::milliseconds wait = kTokenWaits[attempt];
      co_await sleep(wait);
      continue;
    }
    VellLogger::warning<NotificationsService>(
        "[FCM] Could not read FCM token",
        {.data = ordered_json{{"code", *code}, {"attempt", attempt}}});
    co_return std::pair{std::nullopt, apns};
  }
  co_return std::pair{std::nullopt, apns};
}

// Reads leniently in some places and strictly in others. Text that is not a JSON array gives an
// empty list, and an object without a string token and uid is skipped. An element that is not an
// object, or an updatedAt that is not an integer, discards the whole list, including the entries
// read before it.
QCoro::Task<std::vector<RegisteredFcmToken>> NotificationsService::readRegisteredTokens() {
  std::vector<RegisteredFcmToken> entries;
  try {
    QString key = kRegisteredTokensKey;
    const std::optional<QString> stored =
        co_await VellStorage::instance().getString(std::move(key));
    if (!stored) co_return entries;
    // The last argument turns parse exceptions off; broken text comes back as a discarded value,
    // tested on the next line.
    const ordered_json json = ordered_json::parse(stored->toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) co_return entries;
    for (const ordered_json& element : json) {
      if (!element.is_object()) throw std::runtime_error("a record entry is not an object");
      const auto token = element.find("token");
      const auto uid = element.find("uid");
      const auto updatedAt = element.find("updatedAt");
      if (updatedAt != element.end() && !updatedAt->is_number_integer())
        throw std::runtime_error("\"updatedAt\" is not an integer");
      if (token == element.end() || !token->is_string() || uid == element.end() ||
          !uid->is_string())
        continue;
      // A missing updatedAt becomes 0, which by a real clock is far older than 24 hours. The entry
      // therefore never counts as current, yet its token stays in the list for reset to release.
      entries.push_back({token->get<std::string>(), uid->get<std::string>(),
                         updatedAt == element.end() ? 0 : updatedAt->get<std::int64_t>()});
    }
  } catch (const std::exception& error) {
    VellLogger::warning<NotificationsService>("[FCM] Could not read registered token record",
                                              {.data = ordered_json{{"error", error.what()}}});
    entries.clear();
  }
  co_return entries;
}

QCoro::Task<bool> NotificationsService::isRegistrationCurrent(std::string token, std::string uid) {
  const std::vector<RegisteredFcmToken> entries = co_await readRegisteredTokens();
  co_return isTokenRegistrationCurrent(m_deps.nowMs(), entries, token, uid);
}

QCoro::Task<> NotificationsService::rememberRegistration(RegisteredFcmToken entry) {
  try {
    std::vector<RegisteredFcmToken> entries = co_await readRegisteredTokens();
    // Entries are replaced by token alone, whatever the user: if T was recorded for A and is now
    // registered for B, only the entry for B remains. Entries for other tokens are kept, stale or
    // not, so that reset can still release them.
    std::erase_if(entries, [&](const RegisteredFcmToken& e) { return e.token == entry.token; });
    entries.push_back(std::move(entry));
    ordered_json array = ordered_json::array();
    for (const RegisteredFcmToken& e : entries) array.push_back(e.toJson());
    QString text = QString::fromStdString(array.dump());
    QString key = kRegisteredTokensKey;
    co_await VellStorage::instance().setString(std::move(key), std::move(text));
  } catch (const std::exception& error) {
    VellLogger::warning<NotificationsService>("[FCM] Could not record registered token",
                                              {.data = ordered_json{{"error", error.what()}}});
  }
}

// Returns the stored id, or makes one on first use. The new id is returned only after it has been
// saved; if storage throws, the result is none, so the server is not given an id that would differ
// next time.
QCoro::Task<std::optional<std::string>> NotificationsService::installId() {
  try {
    VellStorage& storage = VellStorage::instance();
    QString readKey = kInstallIdKey;
    const std::optional<QString> stored = co_await storage.getString(std::move(readKey));
    if (stored && !stored->isEmpty()) co_return stored->toStdString();
    QString made = QString::fromStdString(generateId());
    QString key = kInstallIdKey;
    QString value = made;
    co_await storage.setString(std::move(key), std::move(value));
    co_return made.toStdString();
  } catch (const std::exception& error) {
    VellLogger::warning<NotificationsService>("[FCM] Could not read or create the install id",
                                              {.data = ordered_json{{"error", error.what()}}});
  }
  co_return std::nullopt;
}

QCoro::Task<> NotificationsService::onFcmTokenChanged(std::string token,
                                                      std::optional<std::string> apnsToken,
                                                      int capturedEpoch, std::string capturedUid) {
  try {
    VellLogger::debug<NotificationsService>(
        "[FCM] Registering token",
        {.data = ordered_json{{"uid", capturedUid}, {"tokenHash", tokenHash(token)}}});
    // Reads the epoch and the user afresh on each call, which is why it is called both before the
    // request and after it. True means the caller must stop.
    const auto abandonUnlessCurrent = [&]() {
      const int currentEpoch = resetEpoch();
      const TokenRegistrationVerdict verdict =
          evaluateTokenRegistration(capturedEpoch, capturedUid, currentEpoch, m_deps.currentUid());
      if (verdict == TokenRegistrationVerdict::proceed) return false;
      VellLogger::warning<NotificationsService>(
          "[FCM] Abandoning token registration: " + toName(verdict),
          {.data = ordered_json{{"capturedUid", capturedUid},
                                {"capturedEpoch", capturedEpoch},
                                {"currentEpoch", currentEpoch}}});
      return true;
    };
    if (abandonUnlessCurrent()) co_return;
    const ordered_json deviceInfo = m_deps.deviceInfo();
    // Taken before the request, so the 24 hours run from sending. A slow reply can make the entry
    // expire slightly early but not late.
    const std::int64_t sentAt = m_deps.nowMs();
    VellLogger::info<NotificationsService>("[FCM] Registering token for user: " + capturedUid);
    const std::optional<std::string> install = co_await installId();
    ordered_json body{{"token", token},
                      {"apnsToken", optionalJson(apnsToken)},
                      {"installId", optionalJson(install)},
                      {"deviceInfo", deviceInfo}};
    QString path = kRegisterPath;
    QCoro::Task<ordered_json> request = m_deps.post(std::move(path), std::move(body));
    // If this throws, the outer catch logs it and no record is written, so this attempt does not
    // make a later check believe the token is registered.
    const ordered_json reply =
        co_await withTimeout(std::move(request), kRegisterTimeout, *m_deps.timers);
    // A sign-out during the request must not leave this device bound to that user.
    if (abandonUnlessCurrent()) {
      // The server may have accepted the token by now, but it is not yet in the local record, so a
      // reset running meanwhile could not know of it from this attempt. The registration has to
      // undo its own work, and it leaves without recording anything.
      ordered_json release{{"tokens", ordered_json::array({token})}};
      QString unregister = kUnregisterPath;
      QCoro::Task<ordered_json> undo = m_deps.post(std::move(unregister), std::move(release));
      try {
        co_await withTimeout(std::move(undo), kReleaseTimeout, *m_deps.timers);
      } catch (const std::exception& error) {
        VellLogger::error<NotificationsService>(
            "[FCM] Could not release tokens from registry",
            {.error = LogError(error), .stackTrace = StackTrace::current()});
      }
      co_return;
    }
    RegisteredFcmToken entry{token, capturedUid, sentAt};
    co_await rememberRegistration(std::move(entry));
    // Used for the log only. On a reply that is not an object, find returns end(), so null is
    // logged.
    const auto reassigned = reply.find("reassigned");
    VellLogger::info<NotificationsService>(
        "[FCM] Token registered.",
        {.data = ordered_json{
             {"reassigned", reassigned == reply.end() ? ordered_json(nullptr) : *reassigned}}});
  } catch (const std::exception& error) {
    VellLogger::error<NotificationsService>(
        "[FCM] Error storing token",
        {.error = LogError(error), .stackTrace = StackTrace::current()});
  }
}

QCoro::Task<> NotificationsService::reset(std::optional<std::string> uid) {
  onDispose();
  // Disconnecting stops new refreshes, but not registrations already under way; the new epoch
  // makes those abandon themselves. It must change before the first co_await, since they can
  // resume as soon as this coroutine suspends.
  g_resetEpoch.fetch_add(1);
  const std::vector<RegisteredFcmToken> entries = co_await readRegisteredTokens();
  ordered_json tokens = ordered_json::array();
  for (const RegisteredFcmToken& entry : entries) {
    // One token is sent once, even if the stored record lists it for several users.
    if (std::find(tokens.begin(), tokens.end(), entry.token) == tokens.end())
      tokens.push_back(entry.token);
  }
  if (!uid) {
    VellLogger::warning<NotificationsService>(
        "[FCM] No uid for teardown; releasing the device token only.");
  } else if (tokens.empty()) {
    VellLogger::info<NotificationsService>("[FCM] No registered tokens on record for this device.");
  } else {
    VellLogger::info<NotificationsService>(
        "[FCM] Releasing tokens from registry",
        {.data = ordered_json{{"uid", *uid}, {"count", tokens.size()}}});
    try {
      ordered_json body{{"tokens", tokens}};
      QString path = kUnregisterPath;
      QCoro::Task<ordered_json> request = m_deps.post(std::move(path), std::move(body));
      co_await withTimeout(std::move(request), kReleaseTimeout, *m_deps.timers);
      VellLogger::info<NotificationsService>("[FCM] Tokens released from registry.");
    } catch (const std::exception& error) {
      VellLogger::error<NotificationsService>(
          "[FCM] Could not release tokens from registry",
          {.error = LogError(error), .stackTrace = StackTrace::current()});
    }
  }
  VellLogger::info<NotificationsService>("[FCM] Deleting device token...");
  // Runs whether or not the server was told. A failure in one step is logged and the next still
  // runs, so an unreachable server does not keep the device token alive.
  try {
    QCoro::Task<> deletion = m_deps.messaging->deleteToken();
    co_await withTimeout(std::move(deletion), kDeleteTimeout, *m_deps.timers);
    VellLogger::info<NotificationsService>("[FCM] Device token deleted.");
  } catch (const std::exception& error) {
    VellLogger::warning<NotificationsService>("[FCM] Could not delete device token",
                                              {.data = ordered_json{{"error", error.what()}}});
  }
  try {
    QString key = kRegisteredTokensKey;
    co_await VellStorage::instance().remove(std::move(key));
  } catch (const std::exception& error) {
    VellLogger::warning<NotificationsService>("[FCM] Could not clear registered token record",
                                              {.data = ordered_json{{"error", error.what()}}});
  }
}

QCoro::Task<> NotificationsService::requestPermission(QWidget* page) {
  // QPointer becomes null when the widget is destroyed, which can happen while a sheet is open or
  // the system is asking. Hence the second test before offerStartAtLogin.
  QPointer<QWidget> context(page);
  if (!context || !context->isVisible()) co_return;
  const std::shared_ptr<NotificationPrompts> prompts = m_deps.prompts;
  if (!prompts) {
    VellLogger::warning("Notifications are not allowed and nothing can ask for them.");
    co_return;
  }
  QWidget* anchor = context;
  const std::optional<bool> answer = co_await prompts->explain(anchor);
  QString key = kPermissionAskedKey;
  // Written once the sheet has closed and before the answer is looked at, so yes, no and dismissal
  // all count as having been asked.
  co_await VellStorage::instance().setBool(std::move(key), true);
  // The comparison holds for both false and none, so a dismissed sheet stops here just like a
  // refusal.
  if (answer != true) co_return;
  const MessagingNotificationSettings settings =
      co_await m_deps.messaging->getNotificationSettings();
  if (settings.authorizationStatus == AuthorizationStatus::denied) {
    VellLogger::info("Notifications are denied, skipping setup.");
    co_return;
  }
  VellLogger::info("Enabling notifications...");
  const MessagingNotificationSettings after = co_await m_deps.messaging->requestPermission();
  if (after.authorizationStatus == AuthorizationStatus::denied) {
    VellLogger::warning("Notification permission denied: " + toString(after.authorizationStatus));
    co_return;
  }
  // Reads the settings again and goes through the service locator, so the token is registered by
  // the service found there. A status other than denied gets this far, but only authorized or
  // provisional leads to a registration.
  co_await checkPermissionsAndRegisterForNotifications();
  // Reminders need the app running: offer, once, to start it at login.
  if (context && context->isVisible()) co_await prompts->offerStartAtLogin(context);
}

ordered_json NotificationsService::getDeviceInfo() {
  // An unreadable or empty machine id is sent as null, while an unreadable model stays an empty
  // string.
  const std::string id = readTextFile(QStringLiteral("/etc/machine-id"));
  return {{"os", "linux"},
          {"id", id.empty() ? ordered_json(nullptr) : ordered_json(id)},
          {"name", QSysInfo::machineHostName().toStdString()},
          {"model", readTextFile(QStringLiteral("/sys/class/dmi/id/product_name"))},
          {"arch", QSysInfo::currentCpuArchitecture().toStdString()},
          {"version", QSysInfo::prettyProductName().toStdString()}};
}

// Each co_await is a point where a sign-out can destroy the service, so the QPointer is tested
// again after the awaits before the service is used. The cheap checks come first: the token is
// fetched, with its possible seconds of retries, only when there is a user and a permission.
QCoro::Task<> checkPermissionsAndRegisterForNotifications(ServiceLocator& locator) {
  const auto log =
      VellLogger::withOptions<NotificationsService>("checkPermissionsAndRegisterForNotifications");
  if (!locator.isRegistered<NotificationsService>()) {
    log->warning(
        "NotificationsService not registered (likely mid sign-out reset); skipping FCM "
        "registration.");
    co_return;
  }
  // The messaging service and the user come from the service; it is checked again below.
  QPointer<NotificationsService> service(&locator.get<NotificationsService>());
  MessagingService& messaging = service->messaging();
  if (!messaging.isSupported()) co_return;
  MessagingNotificationSettings settings = co_await messaging.getNotificationSettings();
  if (!service) co_return;
  const std::optional<std::string> uid = service->currentUid();
  if (!uid) {
    log->debug("User is not authenticated. Nothing to register.");
    co_return;
  }
  // Taken together with the uid, with no suspension between them, so the two describe one moment.
  // Everything awaited below can then be judged against it in onFcmTokenChanged.
  const int epoch = resetEpoch();
  if (settings.authorizationStatus != AuthorizationStatus::authorized &&
      settings.authorizationStatus != AuthorizationStatus::provisional) {
    log->debug("Notification permissions are not granted or revoked.");
    co_return;
  }
  // A provisional permission is put to the user as a full request first. Only an outright denial
  // stops the registration.
  if (settings.authorizationStatus == AuthorizationStatus::provisional) {
    settings = co_await messaging.requestPermission();
    if (settings.authorizationStatus == AuthorizationStatus::denied) {
      log->warning("Notification permission denied; not registering a token.");
      co_return;
    }
  }
  if (!service || !locator.isRegistered<NotificationsService>()) {
    log->warning(
        "NotificationsService not registered (likely mid sign-out reset); skipping FCM "
        "registration.");
    co_return;
  }
  const std::pair<std::optional<std::string>, std::optional<std::string>> tokens =
      co_await service->retrieveFcmToken();
  const std::optional<std::string>& token = tokens.first;
  const std::optional<std::string>& apns = tokens.second;
  if (!service) co_return;
  if (!token) {
    log->warning("FCM token unavailable; notifications will not work this run.");
    co_return;
  }
  // Copies are moved into the call because the originals are needed again below for the
  // registration itself.
  std::string checkedToken = *token;
  std::string checkedUid = *uid;
  const bool current =
      co_await service->isRegistrationCurrent(std::move(checkedToken), std::move(checkedUid));
  if (!service) co_return;
  if (current) {
    log->debug("FCM token already registered for this user; skipping the write.");
    co_return;
  }
  std::string capturedUid = *uid;
  std::string capturedToken = *token;
  std::optional<std::string> capturedApns = apns;
  co_await service->onFcmTokenChanged(std::move(capturedToken), std::move(capturedApns), epoch,
                                      std::move(capturedUid));
}

}  // namespace meridale
