#pragma once

class QWidget;

namespace meridale {

/// Whenever `page` itself is given the keys (as a page is on arrival), hands them on to its
/// first text field in Tab order that can take typing, so a form is ready for it. Done once
/// the page's children that are about to show have shown; nothing happens if the page has
/// lost the keys by then or shows no such field.
void focusFirstTextFieldOnArrival(QWidget* page);

}  // namespace meridale
