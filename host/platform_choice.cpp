/*
 * Suggests xcb unless the display is empty, the platform variable is set or an argument is a
 * platform option, whose presence alone counts, not its value.
 */
#include "host/platform_choice.h"

namespace meridale {

std::optional<QString> chooseQtPlatform(const QString& display, const QString& qpaPlatform,
                                        const QStringList& arguments) {
  if (display.isEmpty() || !qpaPlatform.isEmpty()) return std::nullopt;
  for (const QString& argument : arguments)
    if (argument == "-platform" || argument == "--platform" || argument.startsWith("-platform=") ||
        argument.startsWith("--platform="))
      return std::nullopt;
  return QStringLiteral("xcb");
}

}  // namespace meridale
