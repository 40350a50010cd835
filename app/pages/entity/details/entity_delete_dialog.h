#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace meridale {

/// Asks in a modal dialog over `context` whether to delete the entity: "Cancel" or a
/// "Delete" in the error colours. True only when "Delete" was pressed.
QCoro::Task<bool> confirmEntityDelete(QWidget* context);

}  // namespace meridale
