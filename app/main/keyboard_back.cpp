#include "app/main/keyboard_back.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/ui/elements/vell_back_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/overlay/overlay_host.h"

namespace meridale {

namespace {

// The first shown back arrow inside `scope` that has an action, pressed as a tap would.
bool pressBackControl(QWidget* scope) {
  if (!scope) return false;
  for (VellIconButton* button : scope->findChildren<VellIconButton*>()) {
    if (button->options().icon != VellBackButton::kIcon || !button->isVisible() ||
        !button->isEnabled() || !button->well()->hasAction())
      continue;
    button->well()->simulateTap();
    return true;
  }
  return false;
}

// The shown overlay entries, topmost first.
QList<QWidget*> shownEntries(OverlayHost& host) {
  QList<QWidget*> shown;
  const QList<QWidget*> entries = host.entries();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if ((*it)->isVisible()) shown << *it;
  return shown;
}

}  // namespace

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
