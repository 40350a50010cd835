#include "platform/auth/remote_auth.h"

#include <unistd.h>

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "packages/core/cloud_request.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/cloud_rules/auth_user_json.h"
#include "platform/oidc/browser_sign_in.h"
#include "platform/oidc/oidc_directory.h"

namespace meridale {

using nlohmann::ordered_json;

// Members are co_returned as copies (AuthUser(*m_user)): QCoro 0.8 moves from a returned
// non-const lvalue, which would empty the member.

namespace {

// A token this close to its expiry is renewed before it is handed out, in s.
constexpr qint64 kRenewalMarginS = 300;
constexpr const char* kNetworkFailed = "network-request-failed";

AuthError remoteError(const char* code) { return auth_rules::error(code); }

AuthError networkFailure() {
  return AuthError(kNetworkFailed, "The cloud server could not be reached.");
}

std::optional<std::string> optionalText(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The claims of an identity token, read without checking its signature: only the server
// holds the key, and the client reads its own token's times only.
ordered_json unverifiedClaims(const std::string& token) {
  const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
  if (parts.size() != 3) return {};
  const auto decoded = QByteArray::fromBase64Encoding(
      parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  if (!decoded) return {};
  auto claims = ordered_json::parse(decoded.decoded.toStdString(), nullptr, false);
  return claims.is_object() ? claims : ordered_json();
}

qint64 integerClaim(const ordered_json& claims, const char* key) {
  const auto found = claims.find(key);
  return found != claims.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

// Replaces `path` whole with `bytes`, readable by its owner only from the first byte on.
bool writeOwnerOnlyAtomically(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QTemporaryFile file(path + ".XXXXXX");  // created 0600
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() ||
      ::fsync(file.handle()) != 0)
    return false;
  if (std::rename(QFile::encodeName(file.fileName()).constData(),
                  QFile::encodeName(path).constData()) != 0)
    return false;
  file.setAutoRemove(false);
  return true;
}

}  // namespace

RemoteAuth::RemoteAuth(Options options, QObject* parent)
    : AuthService(parent),
      m_options(std::move(options)),
      m_network(std::make_unique<QNetworkAccessManager>()) {
  if (!isAcceptableCloudAddress(m_options.serverAddress))
    throw std::invalid_argument(
        "The cloud server address must be https, or plain http to this machine only.");
  // One spelling of the address, so a session is found again however it was written.
  m_server = cloudEndpoint(m_options.serverAddress.adjusted(QUrl::NormalizePathSegments), "");
  m_sessionPath = m_options.sessionPath.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                            "/cloud_session.json"
                      : m_options.sessionPath;
  restoreSession();
  if (m_user) startDetached(confirmRestoredSession());
  setUpProviders();
}

RemoteAuth::~RemoteAuth() = default;

qint64 RemoteAuth::now() const { return m_options.currentMs(); }

QCoro::Task<ordered_json> RemoteAuth::call(QString op, ordered_json body) {
  QNetworkRequest request = cloudRequest(cloudEndpoint(m_server, "/v1/auth/" + op));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QPointer<RemoteAuth> self(this);
  auto posting = postToCloud(*m_network, request, QByteArray::fromStdString(body.dump()),
                             m_options.requestTimeout);
  const CloudReply reply = co_await std::move(posting);
  if (!self || reply.status == 0) throw networkFailure();
  if (reply.ok()) {
    if (!reply.body.is_object()) throw remoteError("internal-error");
    co_return reply.body;
  }
  if (const std::string code = reply.errorCode(); !code.empty()) {
    // A lock or a spent budget says when it lifts (a day at most); the words are this side's own.
    const auto& error = reply.body.at("error");
    const auto wait = error.find("retryAfterSeconds");
    const qint64 waitSeconds =
        wait != error.end() && wait->is_number_integer() ? wait->get<qint64>() : 0;
    throw auth_rules::error(code, std::clamp<qint64>(waitSeconds, 0, 24 * 3600) * 1000);
  }
  // No answer of the server's own: a proxy in the way, or the server going down.
  throw reply.status >= 500 ? networkFailure() : remoteError("internal-error");
}

QCoro::Task<ordered_json> RemoteAuth::callWithSession(QString op, ordered_json body) {
  requireUser();
  const std::string session = m_sessionToken;
  body["sessionToken"] = session;
  try {
    auto answer = co_await call(op, std::move(body));
    if (m_sessionToken != session) throw remoteError("no-current-user");
    co_return answer;
  } catch (const AuthError& error) {
    // "user-not-found" also answers an unknown address; only a renewal tells an ended session.
    if (error.code() != "user-not-found" || op == "token" || m_sessionToken != session) throw;
  }
  auto renewing = renewToken();
  co_await std::move(renewing);
  throw remoteError("user-not-found");
}

const AuthUser& RemoteAuth::requireUser() const {
  if (!m_user) throw remoteError("no-current-user");
  return *m_user;
}

void RemoteAuth::takeToken(const std::string& token) {
  const ordered_json claims = unverifiedClaims(token);
  m_idToken = token;
  m_idTokenIssuedS = integerClaim(claims, "iat");
  // Timed by this device's clock from now on, so a clock set apart from the server's neither
  // hands out expired tokens nor renews them all the time.
  const qint64 expiry = integerClaim(claims, "exp");
  m_idTokenExpiryS = m_idTokenIssuedS > 0 ? now() / 1000 + (expiry - m_idTokenIssuedS) : expiry;
  m_idTokenAuthTimeS = integerClaim(claims, "auth_time");
}

void RemoteAuth::takeUser(const ordered_json& user) {
  const AuthUser fresh = authUserFromJson(user);
  if (fresh.uid.empty()) throw remoteError("internal-error");
  const bool changed = fresh != m_user;
  m_user = fresh;
  if (changed) saveSession();
}

QCoro::Task<AuthSignInResult> RemoteAuth::startSession(QString op, ordered_json body) {
  const std::string previous = m_sessionToken;
  const ordered_json answer = co_await call(op, std::move(body));
  const auto token = optionalText(answer, "sessionToken");
  const auto idToken = optionalText(answer, "idToken");
  const AuthUser user = authUserFromJson(answer.value("user", ordered_json()));
  if (!token || token->empty() || !idToken || user.uid.empty()) throw remoteError("internal-error");
  // The session this device held before is no use to anyone now.
  if (!previous.empty() && previous != *token) forgetSession(previous);
  m_sessionToken = *token;
  m_user = user;
  takeToken(*idToken);
  saveSession();
  emit authStateChanged();
  co_return AuthSignInResult{user, answer.value("isNewUser", false)};
}

void RemoteAuth::saveSession() {
  if (!m_user || m_sessionToken.empty()) return;
  const ordered_json session = {{"server", m_server.toString().toStdString()},
                                {"session", m_sessionToken},
                                {"user", authUserToJson(*m_user)}};
  if (!writeOwnerOnlyAtomically(m_sessionPath, QByteArray::fromStdString(session.dump())))
    VellLogger::error("Could not save the cloud session");
}

void RemoteAuth::restoreSession() {
  QFile file(m_sessionPath);
  if (!file.open(QIODevice::ReadOnly)) return;
  const auto session = ordered_json::parse(file.readAll().toStdString(), nullptr, false);
  file.close();
  // A session of another server is never sent to this one.
  const AuthUser user =
      session.is_object() ? authUserFromJson(session.value("user", ordered_json())) : AuthUser();
  if (user.uid.empty() || optionalText(session, "server") != m_server.toString().toStdString() ||
      optionalText(session, "session").value_or("").empty()) {
    QFile::remove(m_sessionPath);
    return;
  }
  m_sessionToken = session["session"].get<std::string>();
  m_user = user;
}

QCoro::Task<void> RemoteAuth::confirmRestoredSession() {
  try {
    auto renewing = renewToken();
    co_await std::move(renewing);
  } catch (const AuthError&) {
    // Offline: the restored session stands until the server can answer.
  }
}

void RemoteAuth::endSession() {
  QFile::remove(m_sessionPath);
  m_sessionToken.clear();
  m_idToken.clear();
  m_idTokenExpiryS = 0;
  const bool wasSignedIn = m_user.has_value();
  m_user.reset();
  if (wasSignedIn) emit authStateChanged();
}

QCoro::Task<void> RemoteAuth::renewToken() {
  requireUser();
  if (m_renewing) {
    QPointer<RemoteAuth> self(this);
    co_await qCoro(this, &RemoteAuth::tokenRenewalSettled);
    if (!self) throw networkFailure();
    if (m_renewalFailure) std::rethrow_exception(m_renewalFailure);
    co_return;
  }
  m_renewing = true;
  m_renewalFailure = nullptr;
  QPointer<RemoteAuth> self(this);
  try {
    auto sending = sendRenewal();
    co_await std::move(sending);
  } catch (...) {
    if (self) m_renewalFailure = std::current_exception();
  }
  if (!self) throw networkFailure();
  m_renewing = false;
  const std::exception_ptr failure = m_renewalFailure;
  emit tokenRenewalSettled();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> RemoteAuth::sendRenewal() {
  const std::string session = m_sessionToken;
  ordered_json answer;
  try {
    auto asking = call("token", ordered_json{{"sessionToken", session}});
    answer = co_await std::move(asking);
  } catch (const AuthError& error) {
    // The server ended the session: a password reset, a sign-out elsewhere, the account gone.
    if (m_sessionToken == session &&
        (error.code() == "user-not-found" || error.code() == "unauthenticated")) {
      VellLogger::warning("The cloud server ended this device's session; signed out");
      endSession();
      emit sessionEnded();
    }
    throw;
  }
  if (m_sessionToken != session) throw remoteError("no-current-user");
  const auto idToken = optionalText(answer, "idToken");
  if (!idToken) throw remoteError("internal-error");
  takeUser(answer.value("user", ordered_json()));
  takeToken(*idToken);
}

QCoro::Task<AuthUser> RemoteAuth::signInAnonymously() {
  if (m_user && m_user->isAnonymous) co_return AuthUser(*m_user);
  auto starting = startSession("anonymous", ordered_json::object());
  const AuthSignInResult result = co_await std::move(starting);
  co_return result.user;
}

QCoro::Task<AuthSignInResult> RemoteAuth::createUserWithEmailAndPassword(std::string email,
                                                                         std::string password) {
  // Checked here too, so a bad address fails alike offline.
  auth_rules::requireValidCredentials(email, password);
  auto starting = startSession("signUp", ordered_json{{"email", email}, {"password", password}});
  co_return co_await std::move(starting);
}

QCoro::Task<AuthSignInResult> RemoteAuth::signInWithEmailAndPassword(std::string email,
                                                                     std::string password) {
  if (!auth_rules::plausibleEmail(email)) throw remoteError("invalid-email");
  auto starting = startSession("signIn", ordered_json{{"email", email}, {"password", password}});
  co_return co_await std::move(starting);
}

QCoro::Task<AuthUser> RemoteAuth::linkWithEmailAndPassword(std::string email,
                                                           std::string password) {
  auto linking =
      callWithSession("linkPassword", ordered_json{{"email", email}, {"password", password}});
  const ordered_json answer = co_await std::move(linking);
  takeUser(answer.value("user", ordered_json()));
  // The token's claims name the old sign-in method.
  m_idToken.clear();
  co_return AuthUser(*m_user);
}

QCoro::Task<AuthUser> RemoteAuth::unlink(std::string providerId) {
  auto unlinking = callWithSession("unlink", ordered_json{{"providerId", providerId}});
  const ordered_json answer = co_await std::move(unlinking);
  takeUser(answer.value("user", ordered_json()));
  m_idToken.clear();
  co_return AuthUser(*m_user);
}

QCoro::Task<void> RemoteAuth::reauthenticateWithEmailAndPassword(std::string email,
                                                                 std::string password) {
  auto proving = callWithSession("reauthenticate", {{"email", email}, {"password", password}});
  co_await std::move(proving);
  // The next token carries the new sign-in time.
  m_idToken.clear();
}

QCoro::Task<void> RemoteAuth::sendEmailVerification() {
  if (!requireUser().email) throw remoteError("missing-email");
  auto sending = callWithSession("sendVerification", ordered_json::object());
  co_await std::move(sending);
}

QCoro::Task<void> RemoteAuth::sendPasswordResetEmail(std::string email) {
  if (!auth_rules::plausibleEmail(email)) throw remoteError("invalid-email");
  auto sending = call("sendReset", {{"email", email}});
  co_await std::move(sending);
}

QCoro::Task<ActionCodeInfo> RemoteAuth::checkActionCode(std::string code) {
  auto checking = call("checkCode", {{"code", code}});
  const ordered_json answer = co_await std::move(checking);
  co_return ActionCodeInfo{.mode = answer.value("mode", std::string()),
                           .email = answer.value("email", std::string())};
}

QCoro::Task<void> RemoteAuth::applyActionCode(std::string code) {
  ordered_json body = {{"code", code}};
  // A first proof of the address ends every other session of the account: this device, which
  // followed the link, stays signed in.
  if (!m_sessionToken.empty()) body["sessionToken"] = m_sessionToken;
  auto applying = call("applyCode", std::move(body));
  co_await std::move(applying);
}

QCoro::Task<void> RemoteAuth::confirmPasswordReset(std::string code, std::string newPassword) {
  auth_rules::requireStrongPassword(newPassword);
  auto confirming = call("confirmReset", {{"code", code}, {"newPassword", newPassword}});
  co_await std::move(confirming);
  // The reset ended every session of its account, perhaps this device's.
  if (!m_user) co_return;
  try {
    auto renewing = renewToken();
    co_await std::move(renewing);
  } catch (const AuthError&) {
  }
}

QCoro::Task<void> RemoteAuth::reload() {
  auto renewing = renewToken();
  co_await std::move(renewing);
}

QCoro::Task<std::string> RemoteAuth::getIdToken(bool forceRefresh) {
  requireUser();
  if (!forceRefresh && !m_idToken.empty() && m_idTokenExpiryS - now() / 1000 > kRenewalMarginS)
    co_return std::string(m_idToken);
  auto renewing = renewToken();
  co_await std::move(renewing);
  co_return std::string(m_idToken);
}

QCoro::Task<void> RemoteAuth::checkDeleteUser() {
  if (requireUser().isAnonymous) co_return;
  // The server's own clock: a fresh token tells how long ago the session signed in.
  auto renewing = renewToken();
  co_await std::move(renewing);
  if (m_idTokenIssuedS - m_idTokenAuthTimeS > m_options.recentLoginSeconds)
    throw remoteError("requires-recent-login");
}

QCoro::Task<void> RemoteAuth::deleteUser() {
  auto deleting = callWithSession("delete", ordered_json::object());
  co_await std::move(deleting);
  endSession();
}

QCoro::Task<void> RemoteAuth::signOut() {
  if (!m_user) co_return;
  const std::string session = m_sessionToken;
  endSession();
  forgetSession(session);
}

void RemoteAuth::forgetSession(const std::string& session) {
  // Signed out here whatever the server says, and without waiting for it.
  auto ending = call("signOut", {{"sessionToken", session}});
  startDetached([](QCoro::Task<ordered_json> ending) -> QCoro::Task<> {
    try {
      co_await std::move(ending);
    } catch (const AuthError&) {
    }
  }(std::move(ending)));
}

}  // namespace meridale
