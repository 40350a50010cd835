#include "app/ui/kit/first_field_focus.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace meridale {

namespace {

void focusFirstTextField(QWidget* page) {
  for (QWidget* widget = page->nextInFocusChain(); widget && widget != page;
       widget = widget->nextInFocusChain()) {
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (!field || !page->isAncestorOf(field) || !field->isVisibleTo(page) ||
        !field->isEnabled() || field->isReadOnly() || !(field->focusPolicy() & Qt::TabFocus))
      continue;
    field->setFocus(Qt::OtherFocusReason);
    return;
  }
}

}  // namespace

void passFocusToFirstTextField(QWidget* page) {
  // Children added to a shown page show on the next turn of the event loop.
  QTimer::singleShot(0, page, [page = QPointer<QWidget>(page)] {
    if (page && page->hasFocus()) focusFirstTextField(page);
  });
}

}  // namespace meridale
