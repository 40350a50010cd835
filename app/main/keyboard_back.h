#pragma once

class QObject;
class QWidget;

namespace meridale {

/// Escape on a desktop: the topmost sheet, pop-over or search over the window closes (it takes
/// the key, or its own back control is pressed); without one the page's back control is
/// pressed. A modal layer that keeps the key leaves the page alone. False when nothing took it.
bool escapeFromKeyboard(QWidget* window, QWidget* page);

/// While a pop-up window (a drop-down's list) is open, Escape is its own: it closes the pop-up
/// and no shortcut sees it. Lasts as long as `owner`.
void letPopupsTakeEscape(QObject* owner);

/// Alt+Left: the back control of the topmost layer that has one (a search over the page),
/// else the page's, unless a modal layer without one covers the page.
bool backFromKeyboard(QWidget* window, QWidget* page);

}  // namespace meridale
