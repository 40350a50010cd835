#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>

namespace meridale {

/// The tray icon's picture: a monochrome clock face in colour, drawn at size x size pixels.
QImage trayIconImage(QColor colour, int size);

/// The tray icon for panels of palette: a light clock on a dark window colour, a dark one on a
/// light colour.
QIcon trayIconFor(const QPalette& palette);

}  // namespace meridale
