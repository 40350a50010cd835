#pragma once

class QScrollBar;
class QWidget;

namespace meridale {

/// Gives `bar` a thin handle in the on-surface colour of the theme at `context` on a clear
/// track with no arrows, so it suits the app's own surfaces rather than the desktop's.
void makeClearScrollBar(QScrollBar* bar, const QWidget* context);

/// Makes every vertical scroll bar of the application clear and thin when it is first
/// shown, unless it has a style of its own, so no page shows the desktop's wide bar.
/// Installed once; later calls do nothing.
void installClearScrollBars();

}  // namespace meridale
