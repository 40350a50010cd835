#pragma once

class QWidget;

namespace meridale {

/// Puts the widgets of `subtree` that take focus right after `anchor` in the Tab order, in
/// their tree order. A widget made after its neighbours joins the end of its window's chain;
/// this gives it the place its tree position implies. Does nothing across windows.
void followInFocusChain(QWidget* anchor, QWidget* subtree);

/// The last widget of `subtree`, in tree order, that takes focus; `subtree` itself if none.
QWidget* lastFocusableIn(QWidget* subtree);

/// `subtree` itself or the first of its widgets, in tree order, that Tab stops at and that
/// shows; none if there is none.
QWidget* firstTabStopIn(QWidget* subtree);

/// Puts `subtree` itself, focusable or not, right after `anchor` in the Tab order, then its
/// focusable widgets after it; returns the last one placed. A widget made in `subtree` later and
/// placed after `subtree` (see followInFocusChain) then lands in its place too.
QWidget* placeInFocusChain(QWidget* anchor, QWidget* subtree);

}  // namespace meridale
