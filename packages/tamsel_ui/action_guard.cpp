#include "packages/tamsel_ui/action_guard.h"

#include <QLoggingCategory>
#include <QProperty>

namespace meridale {

Q_LOGGING_CATEGORY(lcAction, "Action", QtWarningMsg)

ActionGuard::ActionGuard(const char* name) : m_name(name) {
  qCDebug(lcAction).noquote() << m_name;
  Qt::beginPropertyUpdateGroup();
}

ActionGuard::~ActionGuard() { Qt::endPropertyUpdateGroup(); }

}  // namespace meridale
