#pragma once

#include <QWidget>
#include <nlohmann/json.hpp>

namespace meridale::test_control {

/// The controls a person could use on the screen as it is: enabled, on the screen, not covered
/// by something drawn over them, each with its kind ("button", "switch", "field", "slider",
/// "tap") and where it lies in `window`'s coordinates.
nlohmann::json actionableControls(QWidget& window);

/// The controls of `actionableControls` as a screen reader and a keyboard find them
/// ("controls"): each with its accessible name ("spoken"), a slider with the value a reader
/// announces ("spokenValue"), and whether Tab reaches it ("tabbed"; absent for a control in a
/// pop-up, which the arrow keys walk). And every widget Tab stops at ("stops"), with its name and
/// whether it shows ("shown"). Tab is pressed round the active window for it; the focus and the
/// lists' scroll positions are put back after.
nlohmann::json keyboardReach(QWidget& window);

/// Every text shown in `window`: its words, its box in the window's coordinates, its font size,
/// whether it fits its box (or elides), and whether it is disabled or faded.
nlohmann::json shownTexts(QWidget& window);

/// What the page is: the window title and the one its topmost page asks for, the layout
/// direction, the layers open over it (sheets, pop-overs, menus), the back buttons and the
/// focused widget, all in `window`'s coordinates.
nlohmann::json pageState(QWidget& window);

}  // namespace meridale::test_control
