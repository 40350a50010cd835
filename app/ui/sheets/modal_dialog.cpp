/*
 * Places a panel in the middle of the window and animates it, on top of the barrier, focus and
 * closing that ModalEntry provides. The base calls layoutPanel on each animation step and resize,
 * and the event filter calls it when the content asks for a new layout. Size, position and effect
 * are worked out afresh each time from the progress.
 */
#include "app/ui/sheets/modal_dialog.h"

#include <QEvent>
#include <algorithm>

#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {
constexpr double kStartScale = 0.9;
constexpr int kDialogMargin = 24;
}  // namespace

ModalDialog::ModalDialog(QWidget* content, Options options)
    : ModalEntry(content, std::move(options)) {
  TransformEffect::of(panelWidget());
  // Content that grows while open (an error under a field) gets its room at once.
  panelWidget()->installEventFilter(this);
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelWidget() && event->type() == QEvent::LayoutRequest) layoutPanel(progress());
  return ModalEntry::eventFilter(watched, event);
}

QCoro::Task<QVariant> ModalDialog::show(QWidget* context, QWidget* content) {
  Options options;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  options.panel.radii = {16, 16, 16, 16};
  options.panel.color = QColor(0x202020);
  return show(context, content, std::move(options));
}

QCoro::Task<QVariant> ModalDialog::show(QWidget* context, QWidget* content, Options options) {
  return openForResult(new ModalDialog(content, std::move(options)), context);
}

void ModalDialog::layoutPanel(double t) {
  QWidget* panel = panelWidget();
  // Never negative: a window 40 wide less two margins of 24 would give -8, which becomes 0.
  const QSize room = (size() - QSize(2 * kDialogMargin, 2 * kDialogMargin)).expandedTo(QSize(0, 0));
  const int panelWidth = std::min(panel->sizeHint().width(), room.width());
  // The height the width needs: wrapped texts take all their lines.
  const QSize hint(panelWidth, std::min(panelHeightForWidth(panelWidth), room.height()));
  panel->setGeometry(
      QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
  const double eased = Curves::easeOutCubic().valueForProgress(t);
  TransformEffect* effect = TransformEffect::of(panel);
  if (!effect) return;
  TransformEffect::Values v = effect->values();
  v.opacity = t;
  // Opacity follows the raw progress, scale the eased one: 0.9 at the start, 0.95 when eased is
  // 0.5, and full size at the end.
  v.scale = kStartScale + (1.0 - kStartScale) * eased;
  v.scaleOrigin = QPointF(hint.width() / 2.0, hint.height() / 2.0);
  effect->setValues(v);
}

}  // namespace meridale
