#include "app/main/keyboard_back.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/ui/elements/link_button.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/overlay/overlay_host.h"

namespace meridale {

namespace {

template <typename Button>
bool pressFirstBack(QWidget* scope) {
  for (Button* button : scope->findChildren<Button*>()) {
    if (button->options().icon != VellBackButton::kIcon || !button->isVisible() ||
        !button->isEnabled() || !button->well()->hasAction())
      continue;
    button->well()->simulateTap();
    return true;
  }
  return false;
}

// A form's own "Go back" link, where a page has no back arrow.
bool pressGoBackLink(QWidget* scope) {
  for (LinkButton* link : scope->findChildren<LinkButton*>("goBack")) {
    if (!link->isVisible() || !link->isEnabled()) continue;
    link->simulateTap();
    return true;
  }
  return false;
}

// The first shown back control inside `scope`, pressed as a tap would: an app bar's arrow, a
// labelled "Go back" with the arrow, else a form's "Go back" link.
bool pressBackControl(QWidget* scope) {
  if (!scope) return false;
  return pressFirstBack<VellIconButton>(scope) || pressFirstBack<VellTextButton>(scope) ||
         pressGoBackLink(scope);
}

// The shown overlay entries, topmost first.
QList<QWidget*> shownEntries(OverlayHost& host) {
  QList<QWidget*> shown;
  const QList<QWidget*> entries = host.entries();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if ((*it)->isVisible()) shown << *it;
  return shown;
}

// Claims Escape for an open pop-up window: accepting the shortcut override keeps the window's
// Escape shortcut from running, and the key goes on to the pop-up, which closes.
class PopupEscapeGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !QApplication::activePopupWidget())
      return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) key->accept();
    return false;
  }
};

}  // namespace

void letPopupsTakeEscape(QObject* owner) { qApp->installEventFilter(new PopupEscapeGuard(owner)); }

bool escapeFromKeyboard(QWidget* window, QWidget* page) {
  OverlayHost* host = OverlayHost::of(window);
  for (QWidget* entry : shownEntries(*host)) {
    // Where a typed Escape would have gone: the focused control inside, else the entry.
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus && entry->isAncestorOf(focus) ? focus : entry;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (press.isAccepted()) return true;
    if (pressBackControl(entry)) return true;
    if (host->capturesInput(entry)) return false;
  }
  return pressBackControl(page);
}

bool backFromKeyboard(QWidget* window, QWidget* page) {
  OverlayHost* host = OverlayHost::of(window);
  for (QWidget* entry : shownEntries(*host)) {
    if (pressBackControl(entry)) return true;
    if (host->capturesInput(entry)) return false;
  }
  return pressBackControl(page);
}

}  // namespace meridale
