#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace meridale {

/// The Qt platform the host asks for: xcb when an X display is there (XWayland too) and the
/// user chose no platform himself, through QT_QPA_PLATFORM or a -platform argument, because
/// only xcb lets the app place its tray window and read global positions. None leaves Qt's
/// own choice.
std::optional<QString> chooseQtPlatform(const QString& display, const QString& qpaPlatform,
                                        const QStringList& arguments);

}  // namespace meridale
