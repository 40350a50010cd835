/*
 * Slides a panel up from the bottom edge and lets a vertical drag move it between resting heights
 * or push it out. The static show fills in colours, outline and a default position list, then
 * opens the entry; the constructor sorts the positions, so index 0 is the lowest. Entrance, drag
 * and content changes meet in layoutPanel, which turns the height at m_snap, the spring and
 * m_dragOffset into one geometry. The event filter updates those two fields first and calls
 * layoutPanel afterwards.
 */
#include "app/ui/sheets/stupid_bottom_sheet.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "app/ui/kit/shapes.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

// A critically damped spring that settles within 0.001 of its rest by the end of the run.
double springProgress(double t) {
  constexpr double k = 9.23;
  // Pins the end to exactly 1, as the formula alone stops about 0.001 short. At t = 0.5 it already
  // gives about 0.94.
  if (t >= 1) return 1;
  return 1 - (1 + k * t) * std::exp(-k * t);
}

}  // namespace

int sheetTopInset() { return 34; }

QCoro::Task<QVariant> showStupidBottomSheet(std::function<QWidget*()> builder, QWidget* context,
                                            StupidSheetOptions options) {
  return StupidBottomSheet::show(builder(), context, std::move(options));
}

QCoro::Task<QVariant> StupidBottomSheet::show(QWidget* content, QWidget* context,
                                              StupidSheetOptions sheet) {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(context);
  Options options;
  options.dismissible = sheet.barrierDismissible;
  QColor barrier =
      colors.surfaceContainerLow.isValid() ? colors.surfaceContainerLow : colors.surface;
  barrier.setAlphaF(0.7f);
  options.barrierColor = barrier;
  if (sheet.shape) {
    options.panel = *sheet.shape;
  } else {
    options.panel.shape = Decoration::Shape::roundedSuperellipse;
    options.panel.radii = {kCornerRadius, kCornerRadius, kCornerRadius, kCornerRadius};
  }
  // Set after the shape is copied, so it replaces a colour the caller's shape carries.
  options.panel.color = sheet.backgroundColor.value_or(colors.surfaceContainerLow);
  options.enterMs = kEnterMs;
  // restingHeight indexes this list without a check, so it must hold at least one position.
  if (sheet.snappingPositions.empty()) sheet.snappingPositions = {1.0};
  if (content) content->setAttribute(Qt::WA_TranslucentBackground);
  return openForResult(new StupidBottomSheet(content, std::move(options), std::move(sheet)),
                       context);
}

StupidBottomSheet::StupidBottomSheet(QWidget* content, Options options, StupidSheetOptions sheet)
    : ModalEntry(content, std::move(options)), m_sheet(std::move(sheet)) {
  auto& snaps = m_sheet.snappingPositions;
  // Positions {1.4, 0.5} become {0.5, 1.0}, and the sheet opens at half height because m_snap
  // starts at 0.
  for (double& snap : snaps) snap = std::clamp(snap, 0.0, 1.0);
  std::sort(snaps.begin(), snaps.end());
  panelWidget()->installEventFilter(this);
}

int StupidBottomSheet::restingHeight(std::size_t index) const {
  const int room = std::max(0, height() - sheetTopInset());
  // With a height of 834 the room is 800, so position 0.5 gives 400; content only 300 tall then
  // rests at 300.
  const int share = int(std::lround(room * m_sheet.snappingPositions[index]));
  return std::min(panelHeightForWidth(width()), share);
}

void StupidBottomSheet::layoutPanel(double t) {
  QWidget* panel = panelWidget();
  const int rest = restingHeight(m_snap);
  // At t = 0 nothing shows and the panel sits just below the bottom edge. Resting at 400 and
  // dragged down by 50, it shows 350 and keeps its height of 400, the rest hanging below the edge.
  const double shown = rest * springProgress(t) - m_dragOffset;
  // Dragged above its resting height, the panel grows with the drag.
  const int tall = std::max(rest, int(std::lround(shown)));
  const QRect geometry(0, height() - int(std::lround(shown)), width(), tall);
  if (panel->geometry() != geometry) {
    const bool resized = panel->size() != geometry.size();
    panel->setGeometry(geometry);
    // The mask is in the panel's own coordinates, so a move without a change of size leaves it
    // valid.
    if (resized) updateMask();
  }
}

void StupidBottomSheet::updateMask() {
  // Children are clipped to the outline too; the panel paints its own edge anti-aliased.
  QWidget* panel = panelWidget();
  const QPainterPath outline = options().panel.outline(QRectF(panel->rect()));
  panel->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void StupidBottomSheet::resizeEvent(QResizeEvent* event) {
  ModalEntry::resizeEvent(event);
  updateMask();
}

bool StupidBottomSheet::eventFilter(QObject* watched, QEvent* event) {
  // Content whose height changes (a form turning into its confirmation) moves the panel.
  if (watched == panelWidget() && event->type() == QEvent::LayoutRequest) layoutPanel(progress());
  if (watched != panelWidget() || !m_sheet.draggable || isClosing()) {
    return ModalEntry::eventFilter(watched, event);
  }
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress:
      m_dragStartY = mouse->globalPosition().y();
      return false;
    case QEvent::MouseMove:
      // A negative m_dragStartY means no drag is under way. Resting at 400 with a highest position
      // of 800, the offset may go down to -400; downward drags have no limit here.
      if (m_dragStartY >= 0) {
        // Upwards only as far as the highest snapping position.
        const double highest = restingHeight(m_sheet.snappingPositions.size() - 1);
        const double up = restingHeight(m_snap) - highest;
        m_dragOffset = std::max(up, mouse->globalPosition().y() - m_dragStartY);
        layoutPanel(progress());
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (m_dragStartY >= 0) {
        const double dy = mouse->globalPosition().y() - m_dragStartY;
        m_dragStartY = -1;
        const double threshold = QApplication::startDragDistance();
        const bool lowest = m_snap == 0;
        // Closing returns before m_dragOffset is cleared, so later layouts still count the
        // distance already dragged.
        if (dy >= threshold && lowest && dy > panelWidget()->height() * 0.5) {
          close();
          return false;
        }
        // One drag moves one position at most, however long it is; below the threshold the panel
        // returns to where it rested.
        if (dy >= threshold && !lowest) --m_snap;
        if (dy <= -threshold && m_snap + 1 < m_sheet.snappingPositions.size()) ++m_snap;
        m_dragOffset = 0;
        layoutPanel(progress());
      }
      return false;
    default:
      return false;
  }
}

}  // namespace meridale
