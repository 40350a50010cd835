#pragma once

class QScrollBar;
class QWidget;

namespace meridale {

/// Gives `bar` a thin handle in the on-surface colour of the theme at `context` on a clear
/// track with no arrows, so it suits the app's own surfaces rather than the desktop's.
void makeClearScrollBar(QScrollBar* bar, const QWidget* context);

}  // namespace meridale
