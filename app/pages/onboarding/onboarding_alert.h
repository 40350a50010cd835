#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class QWidget;

namespace meridale {

/// Shows an alert with `title`, `message` and one "Dismiss" button over `context`'s window;
/// ends once it is closed (at once when `context` is gone).
QCoro::Task<> showOnboardingAlert(QPointer<QWidget> context, QString title, QString message);

}  // namespace meridale
