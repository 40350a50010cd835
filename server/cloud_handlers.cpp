// The HTTP requests' handlers, run on the worker threads: each uses only the options and
// the backend it is given.
#include "server/cloud_server.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>
#include <utility>

#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/cloud_rules/auth_user_json.h"
#include "platform/cloud_rules/id_token.h"
#include "platform/file_store/file_store.h"
#include "server/account_storage.h"
#include "server/action_page.h"
#include "server/cloud_protocol.h"
#include "server/document_storage.h"
#include "server/file_storage.h"
#include "server/http_answers.h"
#include "server/pg_connection.h"
#include "server/provider_accounts.h"
#include "server/push_hub.h"

namespace meridale {

using nlohmann::ordered_json;
using namespace cloud_protocol;

namespace {

// The cookie is set and looked up under this one name; it holds the same token as the form's
// hidden csrf field.
constexpr const char* kCsrfCookie = "meridale_form";

// The token is appended as it is, so it must not contain a semicolon. Secure is left out for plain
// http, where a browser would not send the cookie back.
QByteArray csrfCookie(const QByteArray& token, bool secure) {
  return QByteArray(kCsrfCookie) + "=" + token +
         "; Path=/v1/auth/action; HttpOnly; SameSite=Strict; Max-Age=3600" +
         (secure ? "; Secure" : "");
}

// The value of cookie `name` in a Cookie header, empty when it has none.
QByteArray cookieValue(const QByteArray& header, const char* name) {
  // For "a=1; meridale_form=abc" the parts are "a=1" and " meridale_form=abc"; trimming takes off
  // the space that follows the semicolon. The first match wins.
  for (const QByteArray& part : header.split(';')) {
    const QByteArray pair = part.trimmed();
    // The "=" belongs to the comparison, so a cookie named "meridale_form2" does not match. The
    // name has 13 characters, so "meridale_form=abc" is cut at 14 and gives "abc".
    if (pair.startsWith(QByteArray(name) + "=")) return pair.mid(int(qstrlen(name)) + 1);
  }
  return {};
}

// The fields of an application/x-www-form-urlencoded body, where browsers write a space as "+".
QUrlQuery formFields(QByteArray body) {
  // Must come before the percent decoding: "a+b%2Bc" becomes "a%20b%2Bc" and then "a b+c".
  // Afterwards a typed plus could not be told from a space.
  body.replace('+', "%20");
  // The values stay encoded inside the query, so fields whose exact text matters, such as
  // passwords, have to be read with QUrl::FullyDecoded.
  return QUrlQuery(QString::fromUtf8(body));
}

}  // namespace

// Signs a short-lived token for a session that the account storage has just opened or resumed.
// Claims count in seconds while the server's clock and the session count in milliseconds, hence
// the divisions: 1500 ms becomes 1.
std::string CloudServer::issueIdToken(const AccountStorage::Session& session) const {
  auto claims =
      auth_rules::identityClaims(session.user, kIssuer, nowMs() / 1000,
                                 m_options.tokenLifetimeSeconds, session.signedInMs / 1000);
  // Ties the token to its session, which lets verifyIdentity refuse it once that session has
  // ended.
  claims["sid"] = session.sessionId;
  return IdToken::sign(claims, m_options.signingKey);
}

// Gives the account and session a token stands for, or nothing for an empty, badly signed or
// incomplete one. With a null `accounts` the session is not looked up, so a token of an ended
// session still passes.
std::optional<CloudServer::Identity> CloudServer::verifyIdentity(const std::string& token,
                                                                 AccountStorage* accounts) const {
  if (token.empty()) return std::nullopt;
  const auto claims = IdToken::verify(token, m_options.signingKey, nowMs() / 1000);
  if (!claims || !claims->is_object()) return std::nullopt;
  const auto issuer = claims->find("iss");
  const auto subject = claims->find("sub");
  const auto session = claims->find("sid");
  // The order matters: each claim is compared with end() before it is read, and the is_string()
  // tests keep the get() calls below from throwing.
  if (issuer == claims->end() || *issuer != kIssuer || subject == claims->end() ||
      !subject->is_string() || session == claims->end() || !session->is_string())
    return std::nullopt;
  Identity identity{subject->get<std::string>(), session->get<std::string>()};
  // A signed-out, reset or deleted account's tokens stop working at once, not when they expire.
  if (accounts && !accounts->sessionActive(identity.uid, identity.sessionId)) return std::nullopt;
  return identity;
}

// For handlers that need just the account; the session behind the token is checked in the same
// way.
std::optional<std::string> CloudServer::verifyIdToken(const std::string& token,
                                                      AccountStorage* accounts) const {
  const auto identity = verifyIdentity(token, accounts);
  if (!identity) return std::nullopt;
  return identity->uid;
}

// The scheme, host and port that clients can reach, used for download links and to decide whether
// the form's cookie is Secure.
QString CloudServer::publicOrigin() const {
  if (!m_options.publicOrigin.isEmpty()) return m_options.publicOrigin;
  // Without one, the address it listens on: a request's Host header is the sender's to choose.
  const QString scheme = m_options.certificatePath.isEmpty() ? "http" : "https";
  const QString host = m_options.address.protocol() == QAbstractSocket::IPv6Protocol
                           ? "[" + m_options.address.toString() + "]"
                           : m_options.address.toString();
  return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(m_port);
}

// Answers document reads and queries. The stores get the uid as an optional, empty for a request
// without a token, and decide themselves what such a caller may see.
QHttpServerResponse CloudServer::handleDocuments(CloudBackend& backend, const HttpCall& call) {
  const QString& op = call.op;
  try {
    const auto body = decodeMessage(call.body);
    // Reference data is public; everything else needs a valid token, checked first.
    const auto uid = verifyIdToken(call.bearer, backend.accounts.get());
    // A token that was sent but fails is refused rather than treated as no token; otherwise an
    // expired sign-in would quietly turn into an anonymous read.
    if (!call.bearer.empty() && !uid)
      return errorResponse("unauthenticated", "The identity token is not valid.");
    if (op == "get") {
      const auto read =
          backend.documents->read(uid, textOf(body, "collection"), textOf(body, "id"));
      return jsonResponse(
          {{"exists", read.exists}, {"data", read.data}, {"version", read.version}});
    }
    if (op == "query") {
      const auto found = body.find("query");
      if (found == body.end())
        throw ProtocolError(DocumentStoreError::kInvalidArgument, "The request needs a \"query\".");
      // A missing page token asks for the first page, which is different from sending an empty
      // one.
      const auto pageToken =
          body.contains("pageToken") ? std::optional(textOf(body, "pageToken")) : std::nullopt;
      const auto result = backend.documents->query(uid, DocumentQuery::fromJson(*found), pageToken);
      // Made an array up front, because a default JSON value is null and a query without matches
      // should answer [].
      ordered_json docs = ordered_json::array();
      for (const auto& row : result.docs) docs.push_back({{"id", row.id}, {"data", row.data}});
      ordered_json answer = {{"docs", docs}, {"version", result.version}};
      // Left out when there is no further page, so clients test for the key and not for a null.
      if (result.nextPageToken) answer["nextPageToken"] = *result.nextPageToken;
      return jsonResponse(answer);
    }
    return errorResponse(DocumentStoreError::kInvalidArgument, "Unknown operation.");
  } catch (const DocumentStoreError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const PgError& error) {
    // The database's own message goes to the log; the client gets a fixed text that tells nothing
    // of the tables or statements.
    logPgError(error);
    return errorResponse(DocumentStoreError::kUnavailable, "The database failed.");
  }
}

// `nonce` must be the one `html` was built with, since the policy header allows just that style
// block.
QHttpServerResponse CloudServer::htmlResponse(const QByteArray& html, const QByteArray& nonce,
                                              int status) const {
  QHttpServerResponse response("text/html; charset=utf-8", html,
                               static_cast<QHttpServerResponse::StatusCode>(status));
  response.setHeader("Content-Security-Policy", action_page::contentSecurityPolicy(nonce));
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.setHeader("X-Frame-Options", "DENY");
  // The address of a link's page holds the action code, and a Referer header would hand it to the
  // next site.
  response.setHeader("Referrer-Policy", "no-referrer");
  // These pages can hold codes, form tokens and an email address, which should not stay in a
  // browser or proxy cache.
  response.setHeader("Cache-Control", "no-store");
  return response;
}

// Takes no backend, so it can be answered without a database connection.
QHttpServerResponse CloudServer::tooManyTriesPage() const {
  const QByteArray nonce = AuthCrypto::randomToken().left(22);
  return htmlResponse(
      action_page::messagePage("Please wait", action_page::refusalText("too-many-requests"), nonce),
      nonce, 429);
}

// Runs `page` and turns its exceptions into pages a person can read: a refused action gives 400
// and a failed database 503. Callers can therefore throw from deep inside their lambda. The error
// pages use the caller's nonce, as the normal ones do.
QHttpServerResponse CloudServer::actionPageAnswer(
    const QByteArray& nonce, const std::function<QHttpServerResponse()>& page) const {
  try {
    return page();
  } catch (const AuthError& error) {
    return htmlResponse(action_page::messagePage("This link cannot be used",
                                                 action_page::refusalText(error.code()), nonce),
                        nonce, 400);
  } catch (const PgError& error) {
    logPgError(error);
    // refusalText has no case for this code, so the page shows its general "try again later"
    // sentence.
    return htmlResponse(action_page::messagePage("Something went wrong",
                                                 action_page::refusalText("internal-error"), nonce),
                        nonce, 503);
  }
}

QHttpServerResponse CloudServer::actionButtonPage(const QByteArray& nonce, const QString& mode,
                                                  const QString& code) const {
  // The form's token is also its cookie: a form another site made cannot post here.
  const QByteArray csrf = AuthCrypto::randomToken();
  // The token goes into the hidden field here and into the cookie below; handleActionForm accepts
  // the post when both come back equal.
  QHttpServerResponse response =
      htmlResponse(action_page::actionButton(mode, code, kActionPath, csrf, nonce), nonce);
  // Goes by the public origin and not by the listening socket, so a server that speaks plain http
  // behind an https proxy still marks the cookie Secure.
  response.addHeader("Set-Cookie",
                     csrfCookie(csrf, publicOrigin().startsWith(QLatin1String("https:"))));
  return response;
}

// Answers the GET of a mailed link. It checks the mode and the code and then shows a button; the
// change itself waits for the post to handleActionForm.
QHttpServerResponse CloudServer::handleActionPage(CloudBackend& backend, const HttpCall& call) {
  const QByteArray nonce = AuthCrypto::randomToken().left(22);
  const QUrlQuery query(call.url);
  const QString mode = query.queryItemValue("mode");
  const QString code = query.queryItemValue("oobCode", QUrl::FullyDecoded);
  return actionPageAnswer(nonce, [&] {
    // Unknown modes end here, before the database is asked and before actionButton, which would
    // give them the reset wording.
    if (mode != auth_rules::kVerifyMode && mode != auth_rules::kResetMode)
      return htmlResponse(action_page::messagePage("Not found", "This page does not exist.", nonce),
                          nonce, 404);
    // Only looked at: a mail scanner or a link preview fetches the link too, and must neither
    // verify the address nor use up the reset. The person's button posts.
    const auto action = backend.accounts->checkActionCode(code.toStdString());
    // The code decides, not the link: a reset code in an address that says verifyEmail is refused
    // like an unknown one. actionPageAnswer turns the throw into a 400 page.
    if (action.first != mode.toStdString()) throw auth_rules::error("invalid-action-code");
    return actionButtonPage(nonce, mode, code);
  });
}

// Takes three kinds of post, told apart in this order: the verify button, the reset button with
// its `step`, and the filled-in password form. The form token is checked before any of them
// touches the account storage.
QHttpServerResponse CloudServer::handleActionForm(CloudBackend& backend, const HttpCall& call) {
  const QByteArray nonce = AuthCrypto::randomToken().left(22);
  const QUrlQuery form = formFields(call.body);
  const QString mode = form.queryItemValue("mode");
  const QString code = form.queryItemValue("oobCode", QUrl::FullyDecoded);
  const QByteArray csrf = form.queryItemValue("csrf").toLatin1();
  const QString password = form.queryItemValue("password", QUrl::FullyDecoded);
  const QString confirm = form.queryItemValue("confirm", QUrl::FullyDecoded);
  // The empty test is needed because a post with neither field nor cookie would compare equal,
  // empty against empty.
  if (csrf.isEmpty() || cookieValue(call.cookie, kCsrfCookie) != csrf)
    return htmlResponse(
        action_page::messagePage("This form has expired",
                                 "Please open the link in the mail again and try there.", nonce),
        nonce, 403);
  return actionPageAnswer(nonce, [&] {
    if (mode == auth_rules::kVerifyMode) {
      backend.accounts->applyActionCode(code.toStdString());
      return htmlResponse(
          action_page::messagePage("Email verified",
                                   "Your email address is verified. Sign in to Meridale to go on.",
                                   nonce),
          nonce);
    }
    // Has to come before the password branch, as this post has no password fields and two empty
    // ones would pass as matching.
    if (form.queryItemValue("step") == action_page::kOpenStep) {
      // The link's code, which logs and histories may keep, ends here: the form carries a
      // short-lived one of its own.
      const auto [email, formCode] = backend.accounts->openResetForm(code.toStdString());
      // The new form repeats the same csrf value, so the cookie set with the button page still
      // fits and no new one is sent.
      return htmlResponse(
          action_page::resetForm(QString::fromStdString(email), QString::fromStdString(formCode),
                                 kActionPath, csrf, {}, nonce),
          nonce);
    }
    // No structured binding: clang 14 cannot capture one in the lambda below.
    const auto action = backend.accounts->checkActionCode(code.toStdString());
    // Stops a verification code from being posted with the reset mode to change a password.
    if (action.first != auth_rules::kResetMode) throw auth_rules::error("invalid-action-code");
    const std::string& email = action.second;
    // Shows the form again with the same code and csrf value, so the next try works without
    // reopening the mail. The passwords are not sent back and must be typed again.
    const auto again = [&](const QString& error) {
      return htmlResponse(action_page::resetForm(QString::fromStdString(email), code, kActionPath,
                                                 csrf, error, nonce),
                          nonce, 400);
    };
    // Compared before the reset is tried, so a typing slip does not use up the code.
    if (password != confirm) return again("Passwords do not match");
    try {
      backend.accounts->confirmPasswordReset(code.toStdString(), password.toStdString(),
                                             call.source);
    } catch (const AuthError& error) {
      // A weak password can be mended in the form, so it is shown again. Other refusals, such as
      // an expired code, are rethrown and become actionPageAnswer's message page.
      if (error.code() == "weak-password") return again(action_page::refusalText(error.code()));
      throw;
    }
    return htmlResponse(
        action_page::messagePage("Password changed",
                                 "Your password has been changed. Sign in to Meridale with the "
                                 "new password.",
                                 nonce),
        nonce);
  });
}

// Trades a session token for a fresh identity token. The answer has no session token, so the
// client goes on using the one it sent.
QHttpServerResponse CloudServer::handleRenewal(CloudBackend& backend, const HttpCall& call) {
  try {
    const auto resumed = backend.accounts->resume(textOf(decodeMessage(call.body), "sessionToken"));
    return jsonResponse(
        {{"user", authUserToJson(resumed.user)}, {"idToken", issueIdToken(resumed)}});
  } catch (const AuthError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const DocumentStoreError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const PgError& error) {
    logPgError(error);
    return errorResponse("internal-error", "The account database could not be used.");
  }
}

// Runs one account operation, chosen by `op`. Operations that open a session answer through
// sessionAnswer, those that change the user return the new user, and those with nothing to report
// return an empty object. Refusals arrive as exceptions and are turned into answers at the end.
QHttpServerResponse CloudServer::handleAuth(CloudBackend& backend, const HttpCall& call) {
  // An optional hook, called on the worker thread before anything is read or checked, so it also
  // runs for requests that are then refused.
  if (m_options.authStarted) m_options.authStarted();
  const QString& op = call.op;
  // Must come before decodeMessage: this body is a browser's form and not a JSON message, and its
  // answer is a page.
  if (op == "action") return handleActionForm(backend, call);
  try {
    const auto body = decodeMessage(call.body);
    // The one answer shape for anonymous, signUp and signIn, so the three cannot drift apart.
    const auto sessionAnswer = [&](const AccountStorage::Session& session) {
      return jsonResponse({{"user", authUserToJson(session.user)},
                           {"isNewUser", session.isNewUser},
                           {"sessionToken", session.sessionToken},
                           {"idToken", issueIdToken(session)}});
    };
    // Read on demand, because operations such as signUp and sendReset carry no session token.
    const auto session = [&] { return textOf(body, "sessionToken"); };
    if (op == "anonymous") return sessionAnswer(backend.accounts->signInAnonymously());
    if (op == "signUp")
      return sessionAnswer(backend.accounts->createUser(textOf(body, "email"),
                                                        textOf(body, "password"), call.source));
    if (op == "signIn")
      return sessionAnswer(
          backend.accounts->signIn(textOf(body, "email"), textOf(body, "password"), call.source));
    if (op == "signOut") {
      backend.accounts->signOut(session());
      return jsonResponse(ordered_json::object());
    }
    if (op == "linkPassword")
      return jsonResponse(
          {{"user", authUserToJson(backend.accounts->linkPassword(session(), textOf(body, "email"),
                                                                  textOf(body, "password")))}});
    // The helper object lives for this one call and works on the same connection, accounts and
    // clock as the rest of the request.
    if (op == "unlink")
      return jsonResponse(
          {{"user", authUserToJson(ProviderAccounts(*backend.db, *backend.accounts, m_options.nowMs)
                                       .unlink(session(), textOf(body, "providerId")))}});
    // Proves the password again for the session the client already holds, so no new tokens are
    // returned.
    if (op == "reauthenticate") {
      backend.accounts->reauthenticate(session(), textOf(body, "email"), textOf(body, "password"),
                                       call.source);
      return jsonResponse(ordered_json::object());
    }
    if (op == "sendVerification") {
      backend.accounts->sendEmailVerification(session(), call.source);
      return jsonResponse(ordered_json::object());
    }
    if (op == "sendReset") {
      backend.accounts->sendPasswordResetEmail(textOf(body, "email"), call.source);
      return jsonResponse(ordered_json::object());
    }
    if (op == "checkCode") {
      const auto [mode, email] = backend.accounts->checkActionCode(textOf(body, "code"));
      return jsonResponse({{"mode", mode}, {"email", email}});
    }
    // The session token is optional here: a link may be followed on a device that is not signed
    // in, and then an empty string is passed.
    if (op == "applyCode") {
      // The device that followed the link keeps its session.
      backend.accounts->applyActionCode(textOf(body, "code"),
                                        body.contains("sessionToken") ? session() : std::string());
      return jsonResponse(ordered_json::object());
    }
    if (op == "confirmReset") {
      backend.accounts->confirmPasswordReset(textOf(body, "code"), textOf(body, "newPassword"),
                                             call.source);
      return jsonResponse(ordered_json::object());
    }
    if (op == "delete") {
      // Whatever the client removed first, nothing of the account stays behind.
      backend.accounts->deleteUser(session(), [&backend](const std::string& uid) {
        // The uid comes from deleteUser, since the request names just a session token. An
        // exception from one of these three calls skips those after it.
        backend.push->removeAccountBindings(uid);
        backend.files->removeAccountFiles(uid);
        backend.documents->removeAccountDocuments(uid);
      });
      return jsonResponse(ordered_json::object());
    }
    return errorResponse(DocumentStoreError::kInvalidArgument, "Unknown operation.");
  } catch (const AuthError& error) {
    // Hands over the whole error, where handleRenewal passes just its code and text.
    return errorResponse(error);
  } catch (const DocumentStoreError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const PgError& error) {
    return accountDatabaseFailed(error);
  }
}

// Stores, describes and removes an account's files. Unlike handleDocuments it refuses a request
// without a token; reading a file's bytes goes through handleDownload with a link made here.
QHttpServerResponse CloudServer::handleFiles(CloudBackend& backend, const HttpCall& call) {
  const QString& op = call.op;
  try {
    const auto uid = verifyIdToken(call.bearer, backend.accounts.get());
    if (!uid) return errorResponse("unauthenticated", "The identity token is not valid.");
    // Must come before the body is decoded: an upload's body is the file's raw bytes, so its path
    // travels in the address and its metadata beside the body.
    if (op == "upload") {
      const std::string path =
          QUrlQuery(call.url).queryItemValue("path", QUrl::FullyDecoded).toStdString();
      FileStorage::Metadata metadata;
      metadata.contentType = call.contentType.toStdString();
      const QByteArray& custom = call.metadata;
      // No custom metadata is normal and must not reach the JSON decoder, for which empty text is
      // no message.
      if (!custom.isEmpty()) {
        const auto json = decodeMessage(custom);
        for (const auto& [key, value] : json.items()) {
          // Checked before put(), so an upload with a value such as 3 instead of "3" is refused
          // with nothing stored.
          if (!value.is_string())
            throw FileStoreError("invalid-argument", "Custom metadata values must be text.");
          metadata.customMetadata[key] = value.get<std::string>();
        }
      }
      backend.files->put(uid, path, call.body, metadata);
      return jsonResponse({{"path", path}, {"bytes", call.body.size()}});
    }
    const auto body = decodeMessage(call.body);
    const std::string path = textOf(body, "path");
    if (op == "metadata") {
      const auto metadata = backend.files->metadata(uid, path);
      // Starts as an object so that a file without custom metadata answers {} and not null.
      ordered_json custom = ordered_json::object();
      for (const auto& [key, value] : metadata.customMetadata) custom[key] = value;
      return jsonResponse({{"contentType", metadata.contentType}, {"customMetadata", custom}});
    }
    // The link carries its own token, and handleDownload asks for no identity token, so whoever
    // holds the link can fetch the file.
    if (op == "downloadUrl") {
      QUrl url(publicOrigin());
      url.setPath("/v1/files/download");
      QUrlQuery query;
      query.addQueryItem("path", QString::fromStdString(path));
      query.addQueryItem("token", QString::fromStdString(backend.files->downloadToken(uid, path)));
      url.setQuery(query);
      return jsonResponse({{"url", url.toString().toStdString()}});
    }
    if (op == "delete") {
      backend.files->remove(uid, path);
      return jsonResponse(ordered_json::object());
    }
    if (op == "deleteFolder")
      return jsonResponse({{"removed", backend.files->removeFolder(uid, path)}});
    return errorResponse(DocumentStoreError::kInvalidArgument, "Unknown operation.");
  } catch (const FileStoreError& error) {
    // Codes not listed here become 400, among them the upload's own "invalid-argument". The code
    // also goes into the body, so clients need not rely on the status.
    const int status = error.code() == "unauthorized"         ? 403
                       : error.code() == "object-not-found"   ? 404
                       : error.code() == "resource-exhausted" ? 429
                                                              : 400;
    return jsonResponse(errorBody(error.code(), error.what()), status);
  } catch (const DocumentStoreError& error) {
    return errorResponse(error.code(), error.what());
  } catch (const PgError& error) {
    logPgError(error);
    return errorResponse(DocumentStoreError::kUnavailable, "The database failed.");
  }
}

// Serves a file to whoever presents its path and token, such as an image view that cannot send a
// bearer header. Failures are bare status codes, without a JSON body.
QHttpServerResponse CloudServer::handleDownload(CloudBackend& backend, const HttpCall& call) {
  const QUrlQuery query(call.url);
  try {
    const auto object =
        backend.files->download(query.queryItemValue("path", QUrl::FullyDecoded).toStdString(),
                                query.queryItemValue("token", QUrl::FullyDecoded).toStdString());
    if (!object) return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    // Served on the cloud's own origin: never as a page, and never run if a browser is told to.
    QHttpServerResponse response(
        QByteArray::fromStdString(FileStorage::servedContentType(object->contentType)),
        object->data);
    // Without this a browser could guess from the bytes that a file is HTML and show it as a page.
    response.setHeader("X-Content-Type-Options", "nosniff");
    // If the file is opened as a document after all, the sandbox gives it an origin of its own and
    // runs no scripts, so it cannot act as the cloud's site.
    response.setHeader("Content-Security-Policy", "sandbox");
    return response;
  } catch (const PgError& error) {
    logPgError(error);
    return QHttpServerResponse(QHttpServerResponse::StatusCode::ServiceUnavailable);
  }
}

// Handles the notification and reminder endpoints, where `op` holds the rest of the path. Errors
// caught below answer with {"error": text} and leave the meaning to the HTTP status.
QHttpServerResponse CloudServer::handleAppServer(CloudBackend& backend, const HttpCall& call) {
  const QString& path = call.op;
  try {
    const auto uid = verifyIdToken(call.bearer, backend.accounts.get());
    if (!uid) return errorResponse("unauthenticated", "The identity token is not valid.");
    const auto body = decodeMessage(call.body);
    if (path == "notifications/register")
      return jsonResponse(backend.push->registerToken(*uid, body));
    if (path == "notifications/unregister")
      return jsonResponse(backend.push->unregisterTokens(body));
    if (path == "reminders/cancel") return jsonResponse(backend.push->cancelReminder(*uid, body));
    // Reached after the token and body checks, so an unknown path without a valid token is
    // answered as unauthenticated and not as 404.
    return jsonResponse({{"error", "No such endpoint."}}, 404);
  } catch (const AppServerRefusal& refusal) {
    return jsonResponse({{"error", refusal.message}}, refusal.status);
  } catch (const DocumentStoreError& error) {
    // The code appears just as a status here, because this answer has no field for it.
    return jsonResponse({{"error", error.what()}}, httpStatusFor(error.code()));
  } catch (const PgError& error) {
    logPgError(error);
    return jsonResponse({{"error", "The database failed."}}, 503);
  }
}

}  // namespace meridale
