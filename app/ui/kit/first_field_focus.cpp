/*
 * Passes keyboard focus from a page to its first usable line edit, by way of an event filter that
 * is parented to the page and so dies with it.
 */
#include "app/ui/kit/first_field_focus.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace meridale {

namespace {

void focusFirstTextField(QWidget* page) {
  // The focus chain is a ring through the whole window, so the loop ends on coming back to the
  // page, and widgets outside the page must be skipped.
  for (QWidget* widget = page->nextInFocusChain(); widget && widget != page;
       widget = widget->nextInFocusChain()) {
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (!field || !page->isAncestorOf(field) || !field->isVisibleTo(page) || !field->isEnabled() ||
        field->isReadOnly() || !(field->focusPolicy() & Qt::TabFocus))
      continue;
    field->setFocus(Qt::OtherFocusReason);
    return;
  }
}

class FirstFieldFocus : public QObject {
 public:
  explicit FirstFieldFocus(QWidget* page) : QObject(page), m_page(page) {
    page->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_page && event->type() == QEvent::FocusIn) {
      // Children added to a shown page show on the next turn of the event loop.
      QTimer::singleShot(0, this, [this] {
        if (m_page->hasFocus()) focusFirstTextField(m_page);
      });
    }
    return false;
  }

 private:
  QWidget* m_page;
};

}  // namespace

void focusFirstTextFieldOnArrival(QWidget* page) { new FirstFieldFocus(page); }

}  // namespace meridale
