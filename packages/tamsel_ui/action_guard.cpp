/*
 * Logs an action's name, then keeps a Qt property update group open until the guard is destroyed.
 */
#include "packages/tamsel_ui/action_guard.h"

#include <QProperty>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

ActionGuard::ActionGuard(const char* name) {
  VellLogger::debug<ActionGuard>(name);
  Qt::beginPropertyUpdateGroup();
}

ActionGuard::~ActionGuard() { Qt::endPropertyUpdateGroup(); }

}  // namespace meridale
