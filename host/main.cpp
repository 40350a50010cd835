// The host program: owns the Qt application and hands control to the App library.
#include <QApplication>

#include "app/main/app_entry.h"
#include "meridale_config.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Meridale"));
  QApplication::setApplicationVersion(QStringLiteral(MERIDALE_VERSION));
  const auto window = meridale::startApp();
  return QApplication::exec();
}
