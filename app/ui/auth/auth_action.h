#pragma once

#include <QString>

namespace meridale {

/// What a sign-in view does with the credentials it is given.
enum class AuthAction { signIn, signUp, link };

/// "signIn", "signUp" or "link".
inline QString authActionName(AuthAction action) {
  switch (action) {
    case AuthAction::signIn:
      return QStringLiteral("signIn");
    case AuthAction::signUp:
      return QStringLiteral("signUp");
    case AuthAction::link:
      return QStringLiteral("link");
  }
  return QString::number(int(action));
}

}  // namespace meridale
