// The plugin that brings libcurl into the app only when it sends mail over SMTP.
#include <QObject>

#include "platform/mail/curl_smtp_client.h"

namespace meridale {

class SmtpPlugin : public QObject, public CurlSmtpClient {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID MERIDALE_SMTP_CLIENT_IID)
  Q_INTERFACES(meridale::SmtpClient)
};

}  // namespace meridale

#include "smtp_plugin.moc"
