#pragma once

#include <QString>
#include <QVariant>
#include <stdexcept>

#include "meridale_export.h"

namespace meridale {

/// A failure answered by the other side of a channel: a code, an optional message and details.
class MERIDALE_EXPORT ChannelError : public std::runtime_error {
 public:
  ChannelError(QString code, QString message = {}, QVariant details = {});

  const QString& code() const { return m_code; }
  const QString& message() const { return m_message; }
  const QVariant& details() const { return m_details; }

 private:
  QString m_code;
  QString m_message;
  QVariant m_details;
};

/// Thrown when a method channel has no handler, or its handler does not know the method.
class MERIDALE_EXPORT MissingHandlerError : public std::runtime_error {
 public:
  MissingHandlerError(const QString& channel, const QString& method);
};

}  // namespace meridale
