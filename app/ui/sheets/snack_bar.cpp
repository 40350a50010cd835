#include "app/ui/sheets/snack_bar.h"

#include <QAbstractButton>
#include <QEvent>

#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {
constexpr int kSnackZ = 200;
constexpr int kSnackMargin = 16;
}  // namespace

SnackBar::SnackBar(const QString& text) : QLabel(text) {
  setObjectName("SnackBar");
  setWordWrap(true);
  setMargin(14);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x323232));
  p.setColor(QPalette::WindowText, Qt::white);
  setPalette(p);
}

SnackBar* SnackBar::show(QWidget* context, const QString& text) {
  OverlayHost* host = OverlayHost::of(context);
  for (QWidget* entry : host->entries())
    if (qobject_cast<SnackBar*>(entry)) host->remove(entry);
  auto* bar = new SnackBar(text);
  host->insert(bar, {.logicalParent = context, .z = kSnackZ});
  host->installEventFilter(bar);
  bar->place();
  AnimationClock::of(context)->callAfter(kDisplayMs, bar, [bar] {
    if (auto* h = qobject_cast<OverlayHost*>(bar->parentWidget())) h->remove(bar);
  });
  return bar;
}

void SnackBar::place() {
  auto* host = qobject_cast<OverlayHost*>(parentWidget());
  if (!host) return;
  const int width = std::max(0, host->width() - 2 * kSnackMargin);
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  // Above an open bottom sheet, whose buttons sit where the bar would; at the top of the
  // window when the sheet leaves no room above it.
  int bottom = host->height() - kSnackMargin;
  for (QWidget* entry : host->entries()) {
    auto* modal = qobject_cast<ModalEntry*>(entry);
    if (!modal || modal->isClosing() || !modal->isVisible()) continue;
    const QRect panel = modal->panelWidget()->geometry().translated(modal->pos());
    if (panel.bottom() >= host->height() - 2) bottom = std::min(bottom, panel.top() - kSnackMargin);
  }
  // Above the page's own buttons at the bottom of the window too: a bar over them would keep
  // them from a person for its whole time.
  const QRect across(kSnackMargin, 0, width, host->height());
  for (bool moved = true; moved;) {
    moved = false;
    const QRect band = across.adjusted(0, bottom - height, 0, bottom - host->height());
    for (const QAbstractButton* button : host->window()->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || host->isAncestorOf(button)) continue;
      const QRect area(host->mapFromGlobal(button->mapToGlobal(QPoint())), button->size());
      if (area.top() < host->height() / 2 || !area.intersects(band)) continue;
      bottom = area.top() - kSnackMargin;
      moved = true;
      break;
    }
  }
  int top = bottom - height;
  if (top < sheetTopInset() + kSnackMargin) top = sheetTopInset() + kSnackMargin;
  setGeometry(kSnackMargin, top, width, height);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return false;
}

}  // namespace meridale
