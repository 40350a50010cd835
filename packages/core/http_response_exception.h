#pragma once

#include <QString>
#include <stdexcept>

namespace meridale {

/// A request that reached the server and got an answer outside 200–299.
class HttpResponseException : public std::runtime_error {
 public:
  static constexpr const char* kNoReason = "Request failed";

  /// `message` is the reason phrase; an empty one becomes "Request failed".
  HttpResponseException(int statusCode, const QString& message, QString body);

  /// The HTTP status code of the answer.
  int statusCode() const { return m_statusCode; }
  /// The answer's reason phrase, or "Request failed" when it had none.
  const QString& message() const { return m_message; }
  /// The answer's body as text.
  const QString& body() const { return m_body; }

 private:
  int m_statusCode;
  QString m_message;
  QString m_body;
};

}  // namespace meridale
