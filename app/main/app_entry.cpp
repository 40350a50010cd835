#include "app/main/app_entry.h"

#include <QMainWindow>

#include "packages/local_timezone_watcher/timezone_signal.h"

namespace meridale {

std::unique_ptr<QWidget> startApp(ChannelRegistry& channels) {
  attachTimezoneSignals(channels);
  auto window = std::make_unique<QMainWindow>();
  window->setWindowTitle(QStringLiteral("Meridale"));
  window->resize(960, 640);
  window->show();
  return window;
}

}  // namespace meridale
