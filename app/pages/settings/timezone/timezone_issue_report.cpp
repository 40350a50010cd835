/*
 * Turns a detection failure and the facts gathered around it into a mail body, and a body into a
 * mailto address. The functions share no state: the caller passes the composed body on to the
 * address builder, and the device record must already be text when the body is composed.
 */
#include "app/pages/settings/timezone/timezone_issue_report.h"

#include <nlohmann/json.hpp>

namespace meridale {

namespace {

constexpr const char* kIssueUnavailable = "Unavailable";

// Only an absent value gets the fallback; one that is present but empty stays empty.
QString issueTextOr(const std::optional<std::string>& value) {
  return QString::fromStdString(value.value_or(kIssueUnavailable));
}

QByteArray issueUriComponent(const QString& text) {
  // What encodeURIComponent keeps beside letters, digits and "-._~".
  return QUrl::toPercentEncoding(text, "-_.!~*'()");
}

}  // namespace

QString composeTimezoneIssueBody(const DeviceTimezoneFailure& failure,
                                 const TimezoneIssueFacts& facts) {
  const std::optional<std::string> stack =
      failure.stackTrace ? std::optional(failure.stackTrace->toString()) : std::nullopt;
  return QStringLiteral("Please describe what happened:\n\n\n\nSystem timezone value: ") +
         issueTextOr(failure.systemValue) + QStringLiteral("\nUser email: ") +
         issueTextOr(facts.email) + QStringLiteral("\nUser ID: ") + issueTextOr(facts.uid) +
         QStringLiteral("\nApp version: ") + facts.appVersion + QStringLiteral("\nError: ") +
         QString::fromStdString(failure.errorDescription()) + QStringLiteral("\nStack trace:\n") +
         issueTextOr(stack) + QStringLiteral("\n\nDevice info:\n") + facts.deviceInfo;
}

QUrl buildTimezoneIssueMailtoUri(const QString& body, const QString& supportEmail) {
  const QByteArray query =
      "subject=" + issueUriComponent(kTimezoneIssueSubject) + "&body=" + issueUriComponent(body);
  // Encoding also turns the @ of the address into %40, which is put back here for the address
  // alone; an @ in the body stays encoded.
  return QUrl::fromEncoded(
      "mailto:" + issueUriComponent(supportEmail).replace("%40", "@") + "?" + query,
      QUrl::StrictMode);
}

QString deviceInfoText(const nlohmann::ordered_json& record) {
  nlohmann::ordered_json texts = nlohmann::ordered_json::object();
  // Strings are copied directly because dump would add quotes to them; the number 33 becomes "33"
  // and true becomes "true". The ordered type keeps the record's field order.
  for (const auto& [field, value] : record.items())
    texts[field] = value.is_string() ? value.get<std::string>() : value.dump();
  return QString::fromStdString(texts.dump(2));
}

}  // namespace meridale
