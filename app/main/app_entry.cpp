#include "app/main/app_entry.h"

#include <QMainWindow>

namespace meridale {

std::unique_ptr<QWidget> startApp() {
  auto window = std::make_unique<QMainWindow>();
  window->setWindowTitle(QStringLiteral("Meridale"));
  window->resize(960, 640);
  window->show();
  return window;
}

}  // namespace meridale
