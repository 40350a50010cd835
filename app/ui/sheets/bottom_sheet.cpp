/*
 * Places a modal panel at the window's bottom edge and lets the pointer drag it. One controller
 * value drives both: layoutPanel turns the shown share t into a position, and the event filter
 * lowers that value during a drag. On release the sheet either closes or runs back up. Opening,
 * closing and the result are left to ModalEntry.
 */
#include "app/ui/sheets/bottom_sheet.h"

#include <QApplication>
#include <QMouseEvent>
#include <cmath>

namespace meridale {

namespace {
// A release past half the sheet's height dismisses it.
constexpr double kDismissThreshold = 0.5;
}  // namespace

BottomSheet::BottomSheet(QWidget* content, Options options)
    : ModalEntry(content, std::move(options)) {
  panelWidget()->installEventFilter(this);
}

ModalEntry::Options BottomSheet::withDefaults(Options options) {
  if (options.panel.radii.isZero()) options.panel.radii = {16, 16, 0, 0};
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  if (options.panel.color.alpha() == 0 && !options.panel.gradient)
    options.panel.color = QColor(0x202020);
  return options;
}

QCoro::Task<QVariant> BottomSheet::show(QWidget* context, QWidget* content) {
  return show(context, content, Options{});
}

QCoro::Task<QVariant> BottomSheet::show(QWidget* context, QWidget* content, Options options) {
  return openForResult(new BottomSheet(content, withDefaults(std::move(options))), context);
}

void BottomSheet::layoutPanel(double t) {
  QWidget* panel = panelWidget();
  // The panel keeps its full size and only slides. In a window of 1000 by 800, tall content gets
  // 640 by 450 at x = 180, and at t = 0.5 its top is at 800 - 225 = 575.
  const int width = std::min(this->width(), kMaxWidth);
  const int height = std::min(panelHeightForWidth(width), int(this->height() * kMaxHeightFactor));
  // Linear in t, so a drag moves the sheet one to one with the pointer.
  const double shown = t;
  panel->setGeometry((this->width() - width) / 2, this->height() - int(height * shown), width,
                     height);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched != panelWidget() || !options().dismissible || isClosing())
    return ModalEntry::eventFilter(watched, event);
  // At least 1, so the division below is valid for a panel without height.
  const double height = std::max(1, panelWidget()->height());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Global coordinates, because the panel moves under the pointer and local ones would shift
      // with it.
      m_dragStartY = static_cast<QMouseEvent*>(event)->globalPosition().y();
      m_dragStartValue = controller()->value();
      return false;
    case QEvent::MouseMove:
      if (m_dragStartY >= 0) {
        const double dy = static_cast<QMouseEvent*>(event)->globalPosition().y() - m_dragStartY;
        // Counts from the value at the press, so a sheet caught while rising does not jump. With a
        // height of 400, dragging down 100 from 1 gives 0.75; upward movement counts as 0.
        controller()->setValue(m_dragStartValue - std::max(0.0, dy) / height);
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (m_dragStartY >= 0) {
        const double dy = static_cast<QMouseEvent*>(event)->globalPosition().y() - m_dragStartY;
        // -1 means no drag is under way, so later moves without a press are ignored.
        m_dragStartY = -1;
        // A tap on a sheet still rising is no drag down: it must not dismiss it.
        const bool dragged = std::abs(dy) >= QApplication::startDragDistance();
        // At a height of 400, a drag of 240 from fully open leaves 0.4 and closes; one of 100
        // leaves 0.75 and the sheet goes back up.
        if (dragged && controller()->value() < 1.0 - kDismissThreshold)
          close();
        else if (controller()->value() < 1.0)
          controller()->forward();
      }
      return false;
    default:
      return false;
  }
}

}  // namespace meridale
