/*
 * Builds the what() texts of the two channel exceptions.
 */
#include "packages/channels/channel_error.h"

namespace meridale {

// The base is initialised before the members, so code and message are read here before they are
// moved from. "bad" with "no" gives "bad: no"; an empty message gives "bad".
ChannelError::ChannelError(QString code, QString message, QVariant details)
    : std::runtime_error(
          (message.isEmpty() ? code : code + QStringLiteral(": ") + message).toStdString()),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_details(std::move(details)) {}

MissingHandlerError::MissingHandlerError(const QString& channel, const QString& method)
    : std::runtime_error((QStringLiteral("No handler for method ") + method +
                          QStringLiteral(" on channel ") + channel)
                             .toStdString()) {}

}  // namespace meridale
