#include "platform/mail/smtp_plugin_client.h"

namespace meridale {

SmtpPluginClient::SmtpPluginClient(QString pluginFolder)
    : m_plugin(QStringLiteral("libmeridale_smtp.so"), std::move(pluginFolder)) {}

void SmtpPluginClient::send(const SmtpTransfer& transfer) {
  SmtpClient* client = nullptr;
  {
    // Mail goes out from worker threads; the loader is not safe to call from two at once.
    const std::lock_guard lock(m_loading);
    client = m_plugin.instance<SmtpClient>();
    if (!client)
      throw MailError(std::string(kPluginMissing) + ": " + m_plugin.error().toStdString());
  }
  client->send(transfer);
}

}  // namespace meridale
