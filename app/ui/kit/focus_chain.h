#pragma once

class QWidget;

namespace meridale {

/// Puts the widgets of `subtree` that take focus right after `anchor` in the Tab order, in
/// their tree order. A widget made after its neighbours joins the end of its window's chain;
/// this gives it the place its tree position implies. Does nothing across windows.
void followInFocusChain(QWidget* anchor, QWidget* subtree);

}  // namespace meridale
