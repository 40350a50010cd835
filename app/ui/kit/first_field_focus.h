#pragma once

class QWidget;

namespace meridale {

/// Hands the keys that `page` holds to its first text field in Tab order that can take
/// typing, so a form is ready for it as it arrives. Done once the page's children that are
/// about to show have shown; nothing happens if the page has lost the keys by then or shows
/// no such field.
void passFocusToFirstTextField(QWidget* page);

}  // namespace meridale
