#pragma once

#include <QWidget>
#include <functional>

namespace meridale {

// Runs `fn` once right after the next paint of `context`'s window (asking for one), so
// geometry read inside is what the user sees. Dropped when `context` is destroyed first; run
// without its frame when a shown window does not paint within a second.
void postFrame(QWidget* context, std::function<void()> fn);

// Runs `fn` once right after the first frame that shows `widget`: the next frame when it
// is visible, else the one after it is shown. Dropped when `widget` is destroyed first.
void afterFirstFrame(QWidget* widget, std::function<void()> fn);

}  // namespace meridale
