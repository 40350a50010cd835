#pragma once

#include <QString>
#include <optional>

#include "meridale_export.h"

namespace meridale {

/// A link from a verification or reset mail: "meridale://auth/action?mode=…&oobCode=…".
struct MERIDALE_EXPORT AuthActionLink {
  enum class Mode { verifyEmail, resetPassword };
  Mode mode = Mode::verifyEmail;
  QString code;

  /// The link's action, or none for anything else: another scheme, host or path, a mode this
  /// app does not know, a missing or malformed code, or parameters beyond the expected ones.
  static std::optional<AuthActionLink> parse(const QString& link);
  /// Whether `link` is "meridale://open", which the server's pages end with: it only brings
  /// the app to the front.
  static bool isOpenLink(const QString& link);
  /// Whether `argument` (of the command line) is meant as a link for the app.
  static bool isAppLink(const QString& argument);
};

}  // namespace meridale
