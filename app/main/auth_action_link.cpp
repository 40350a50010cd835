/*
 * Decides whether a string is one of the app's own links and what it asks for. isAppLink is a
 * loose test of the prefix alone, while isOpenLink and parse demand an exact form and refuse user
 * info, a port or a fragment. parse gives back a complete action or nothing, and no state is kept
 * between calls.
 */
#include "app/main/auth_action_link.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace meridale {

namespace {

constexpr const char* kScheme = "meridale";
constexpr const char* kHost = "auth";
constexpr const char* kPath = "/action";
// Codes are URL-safe base64 of 32 random bytes; a margin for other senders, no more.
constexpr int kMaxCodeLength = 256;

}  // namespace

bool AuthActionLink::isOpenLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  return url.isValid() && url.scheme() == kScheme && url.host() == "open" &&
         (url.path().isEmpty() || url.path() == "/") && !url.hasQuery() && !url.hasFragment() &&
         url.userInfo().isEmpty() && url.port() == -1;
}

bool AuthActionLink::isAppLink(const QString& argument) {
  return argument.startsWith(QString(kScheme) + ":", Qt::CaseInsensitive);
}

std::optional<AuthActionLink> AuthActionLink::parse(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != kScheme || url.host() != kHost || url.path() != kPath ||
      !url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment())
    return std::nullopt;
  AuthActionLink action;
  bool haveMode = false;
  bool haveCode = false;
  // Built once, with the limit filled in as {1,256}, so an empty code is refused.
  static const QRegularExpression codePattern(
      QStringLiteral("^[A-Za-z0-9_-]{1,%1}$").arg(kMaxCodeLength));
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    // A repeated key fails this test and ends in the last branch, so
    // "mode=verifyEmail&mode=resetPassword" is refused.
    if (key == "mode" && !haveMode) {
      haveMode = true;
      if (value == "verifyEmail")
        action.mode = Mode::verifyEmail;
      else if (value == "resetPassword")
        action.mode = Mode::resetPassword;
      else
        return std::nullopt;
    } else if (key == "oobCode" && !haveCode) {
      haveCode = true;
      if (!codePattern.match(value).hasMatch()) return std::nullopt;
      action.code = value;
    } else {
      return std::nullopt;
    }
  }
  // The flags are needed because mode defaults to verifyEmail, which would hide a missing one.
  if (!haveMode || !haveCode) return std::nullopt;
  return action;
}

}  // namespace meridale
