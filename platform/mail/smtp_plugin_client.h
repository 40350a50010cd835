#pragma once

#include <QString>
#include <mutex>

#include "packages/tamsel/app_plugin.h"
#include "platform/mail/smtp_client.h"

namespace meridale {

/// The app's SMTP client: libcurl's, from the plugin "libmeridale_smtp.so", loaded on the first
/// send. Safe to share between threads.
class SmtpPluginClient : public SmtpClient {
 public:
  static constexpr const char* kPluginMissing =
      "Mail cannot go out over SMTP: the SMTP plugin cannot be loaded";

  /// Loads the plugin from `pluginFolder`; the default is the app's own plugin folder.
  explicit SmtpPluginClient(QString pluginFolder = AppPlugin::defaultFolder());

  /// Sends through the plugin; throws MailError, with kPluginMissing and the loader's reason
  /// when the plugin is missing or cannot be loaded.
  void send(const SmtpTransfer& transfer) override;

 private:
  std::mutex m_loading;
  AppPlugin m_plugin;
};

}  // namespace meridale
