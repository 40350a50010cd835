#pragma once

#include <QString>
#include <optional>

#include "app/ui/elements/vell_back_button.h"
#include "app/ui/kit/clear_scroll_bar.h"

class QScrollArea;
class QWidget;

namespace meridale {

class AppLocalizations;
class Box;

/// Where a settings page reached directly goes back to: the settings hub.
PopTarget settingsHubTarget(const AppLocalizations& texts);

/// The frame of a settings page: the scaffold with an app bar titled `barTitle`, and `content`
/// (taken over) scrolling under it, padded 16 at the start, top and end, with the thumb-reach
/// space below. `systemTitle` is the window title; none leaves the bare product name. The bar's
/// back button pops, or goes to `popTarget` when nothing can be popped.
QWidget* settingsPageFrame(Box& settings, std::optional<QString> systemTitle,
                           const QString& barTitle, QWidget* content, PopTarget popTarget);

/// Makes `scroll` see-through around its content, with a thin scroll bar on a clear track
/// in the on-surface colour of the theme at `context`; a control inside that takes the focus
/// is scrolled into view.
void makeClearScrollArea(QScrollArea* scroll, const QWidget* context);

}  // namespace meridale
