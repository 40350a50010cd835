/*
 * Builds the exception's what() text from status code and reason, such as "404 Not Found".
 */
#include "packages/core/http_response_exception.h"

namespace meridale {

namespace {

QString orNoReason(const QString& message) {
  return message.isEmpty() ? QString::fromLatin1(HttpResponseException::kNoReason) : message;
}

}  // namespace

// Code 500 with an empty message gives "500 Request failed"; m_message gets the same replacement,
// so the two agree.
HttpResponseException::HttpResponseException(int statusCode, const QString& message, QString body)
    : std::runtime_error(QString::number(statusCode).toStdString() + " " +
                         orNoReason(message).toStdString()),
      m_statusCode(statusCode),
      m_message(orNoReason(message)),
      m_body(std::move(body)) {}

}  // namespace meridale
