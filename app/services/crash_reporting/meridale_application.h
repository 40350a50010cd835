#pragma once

#include <QApplication>

#include "meridale_export.h"

namespace meridale {

/// The application object the host creates. An exception that escapes an event handler is
/// logged at error level (skipping the logger's crash reporting, since the crash service
/// reports it once itself) and the event counts as not handled; the program carries on.
class MERIDALE_EXPORT MeridaleApplication : public QApplication {
  Q_OBJECT

 public:
  MeridaleApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace meridale
