// The host program: owns the Qt application and the channels, registers its plug-ins and hands
// control to the App library.
#include "app/main/app_entry.h"
#include "app/services/crash_reporting/meridale_application.h"
#include "host/local_timezone_plugin.h"
#include "meridale_config.h"
#include "platform/channels/channel_registry.h"

int main(int argc, char** argv) {
  meridale::MeridaleApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Meridale"));
  QApplication::setApplicationVersion(QStringLiteral(MERIDALE_VERSION));
  meridale::ChannelRegistry channels;
  const auto timezonePlugin = meridale::LocalTimezonePlugin::registerWith(channels);
  const auto app = meridale::runApp(channels);
  return QApplication::exec();
}
