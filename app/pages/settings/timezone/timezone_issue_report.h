#pragma once

#include <QString>
#include <QUrl>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "app/services/device_timezone/device_timezone_resolution.h"

namespace meridale {

/// The subject of the mail that reports an unusable device zone.
inline constexpr const char* kTimezoneIssueSubject = "Meridale automatic timezone issue";

/// What the report mail says besides the failure; every text is final (the fallback texts
/// for missing or failed parts are the caller's).
struct TimezoneIssueFacts {
  /// The user's e-mail, none when nothing knows it.
  std::optional<std::string> email;
  std::optional<std::string> uid;
  /// "version+build", or the failure text of the package information.
  QString appVersion;
  /// The device record as indented JSON, or the failure text of the device information.
  QString deviceInfo;
};

/// The mail body: the questions and values of the report template in their fixed order, with
/// "Unavailable" for a missing system value, e-mail, user id or stack trace.
QString composeTimezoneIssueBody(const DeviceTimezoneFailure& failure,
                                 const TimezoneIssueFacts& facts);

/// A "mailto:" address to `supportEmail` with the report subject and `body`, both encoded the
/// way a URI component is (every byte but letters, digits and - _ . ! ~ * ' ( ) as %XX).
QUrl buildTimezoneIssueMailtoUri(const QString& body, const QString& supportEmail);

/// The device record as JSON text indented by two spaces, every value as its text.
QString deviceInfoText(const nlohmann::ordered_json& record);

}  // namespace meridale
