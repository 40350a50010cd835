/*
 * Stacks rows of varying height in a scroll area, with a leading part above and a footer below
 * that scroll along, and a header that sticks to the top of the view. No Qt layout is involved:
 * relayout works out the heights, sizes the content and places the parts, again after each resize,
 * layout request or change of parts. A drag leaves the row list as it is and only moves widgets,
 * until endDrag reports the old and new index. HeightFactorBox is a separate wrapper that shows a
 * share of its child's height.
 */
#include "app/ui/kit/pinned_scroll_content.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <map>

#include "packages/tamsel_ui/animated_value.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

HeightFactorBox::HeightFactorBox(QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child) {
  m_child->setParent(this);
  m_child->show();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HeightFactorBox::setHeightFactor(double factor) {
  factor = std::clamp(factor, 0.0, 1.0);
  if (factor == m_factor) return;
  m_factor = factor;
  updateGeometry();
  placeChild();
}

// The child keeps its natural height and the box cuts it off: at 80 pixels and factor 0.5 the hint
// is 40, and placeChild puts the child at (40 - 80) / 2 = -20, hiding 20 at each end.
QSize HeightFactorBox::sizeHint() const {
  const QSize natural = m_child->sizeHint();
  return {natural.width(), int(std::lround(natural.height() * m_factor))};
}

void HeightFactorBox::resizeEvent(QResizeEvent*) { placeChild(); }

void HeightFactorBox::placeChild() {
  const int natural = m_child->sizeHint().height();
  // Centred: a shrinking row closes towards its middle.
  m_child->setGeometry(0, (height() - natural) / 2, width(), natural);
}

// One drag, from beginDrag to endDrag or the next setRows; a null m_drag means none is under way.
struct PinnedScrollContent::Drag {
  QWidget* row = nullptr;
  int oldIndex = 0;
  int newIndex = 0;
  // Pointer's content y minus the row's top when the drag began.
  int grab = 0;
  // Global, so a scroll tick without a mouse move can still work out where the row belongs.
  QPoint pointer;
  bool scrolling = false;
  std::map<QWidget*, std::unique_ptr<AnimatedValue<double>>> shifts;
};

PinnedScrollContent::PinnedScrollContent(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setWidget(m_content);
  // The rows take the focus and scroll into view with it: the view itself would be a Tab stop
  // with nothing to name it.
  setFocusPolicy(Qt::NoFocus);
  // A row whose size hint changed asks its parent for a new layout.
  m_content->installEventFilter(this);
}

// Defined here, where Drag is a complete type, as its unique_ptr requires.
PinnedScrollContent::~PinnedScrollContent() = default;

AnimationClock* PinnedScrollContent::clock() const { return AnimationClock::of(this); }

void PinnedScrollContent::setHeader(QWidget* header) {
  delete m_header;
  m_header = header;
  if (header) {
    header->setParent(m_content);
    header->show();
  }
  relayout();
}

// Unlike the header and footer, which are deleted when replaced, the old leading widget is only
// hidden, and only if it still has its parent here.
void PinnedScrollContent::setLeading(QWidget* leading) {
  if (m_leading == leading) return;
  if (m_leading && m_leading->parentWidget() == m_content) m_leading->hide();
  m_leading = leading;
  if (leading) {
    leading->setParent(m_content);
    leading->show();
  }
  relayout();
}

void PinnedScrollContent::setFooter(QWidget* footer) {
  delete m_footer;
  m_footer = footer;
  if (footer) {
    footer->setParent(m_content);
    footer->show();
  }
  relayout();
}

void PinnedScrollContent::setRows(const std::vector<QWidget*>& rows) { setRows(rows, 0, 0); }

// Ends a running drag without emitting dropped, since its indexes belong to the old list. Rows
// missing from the new list are neither hidden nor deleted here. Negative blanks count as 0.
void PinnedScrollContent::setRows(const std::vector<QWidget*>& rows, int above, int below) {
  m_drag.reset();
  m_rows = rows;
  m_above = std::max(0, above);
  m_below = std::max(0, below);
  for (QWidget* row : m_rows) {
    if (row->parentWidget() != m_content) row->setParent(m_content);
    row->show();
  }
  relayout();
}

int PinnedScrollContent::rowHeight(const QWidget* row) const {
  // isHidden, unlike !isVisible, is false for a row whose window is not on screen yet, so heights
  // are right before the first show.
  if (row->isHidden()) return 0;
  const int width = viewport()->width();
  const int hint = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
  return std::clamp(hint, row->minimumHeight(), row->maximumHeight());
}

int PinnedScrollContent::headerHeight() const { return m_header ? rowHeight(m_header) : 0; }

int PinnedScrollContent::leadingHeight() const { return m_leading ? rowHeight(m_leading) : 0; }

int PinnedScrollContent::rowsTop() const { return rowsStart() + m_above; }

int PinnedScrollContent::naturalY(const QWidget* row) const {
  int y = rowsTop();
  for (const QWidget* r : m_rows) {
    if (r == row) return y;
    y += rowHeight(r);
  }
  return y;
}

void PinnedScrollContent::relayout() {
  const int width = viewport()->width();
  int height = rowsTop();
  for (const QWidget* row : m_rows) height += rowHeight(row);
  height += m_below;
  const int footer = m_footer ? rowHeight(m_footer) : 0;
  m_content->resize(width, height + footer);
  placeRows();
  if (m_leading) m_leading->setGeometry(0, 0, width, leadingHeight());
  if (m_footer) m_footer->setGeometry(0, height, width, footer);
  // Last, because resizing the content may have changed the scroll value, and because the header
  // must be raised over the rows.
  placeHeader();
}

// With a leading part of 60, the header stays at content y 60 for scroll values up to 60 and so
// moves with the content; at a value of 200 it sits at 200, the top of the view.
void PinnedScrollContent::placeHeader() {
  if (!m_header) return;
  // The header keeps its full height at the top of the visible area; its layout slot stays
  // where it is, so the rows scroll on under it.
  const int top = std::max(leadingHeight(), verticalScrollBar()->value());
  m_header->setGeometry(0, top, viewport()->width(), headerHeight());
  m_header->raise();
}

void PinnedScrollContent::placeRows() {
  const int width = viewport()->width();
  int y = rowsTop();
  for (QWidget* row : m_rows) {
    const int h = rowHeight(row);
    int top = y;
    if (m_drag && row == m_drag->row) {
      top = m_content->mapFromGlobal(m_drag->pointer).y() - m_drag->grab;
    } else if (m_drag) {
      auto found = m_drag->shifts.find(row);
      if (found != m_drag->shifts.end()) top += int(std::lround(found->second->value()));
    }
    row->setGeometry(0, top, width, h);
    y += h;
  }
  if (m_drag) m_drag->row->raise();
  emit rowsPlaced();
}

void PinnedScrollContent::beginDrag(QWidget* row, QPoint globalPos) {
  const auto found = std::find(m_rows.begin(), m_rows.end(), row);
  if (found == m_rows.end()) return;
  m_drag = std::make_unique<Drag>();
  m_drag->row = row;
  m_drag->oldIndex = m_drag->newIndex = int(found - m_rows.begin());
  m_drag->pointer = globalPos;
  const int h = rowHeight(row);
  m_drag->grab = m_content->mapFromGlobal(globalPos).y() - naturalY(row);
  // A row that a re-sort just moved away from the pointer comes to it, centred.
  if (m_drag->grab < 0 || m_drag->grab >= h) m_drag->grab = h / 2;
  for (QWidget* other : m_rows) {
    if (other == row) continue;
    auto shift = std::make_unique<AnimatedValue<double>>(
        clock(), 0.0, [](double a, double b, double t) { return a + (b - a) * t; }, kSlideMs,
        Curves::easeInOut());
    shift->onChanged([this](const double&) {
      if (m_drag) placeRows();
    });
    m_drag->shifts.emplace(other, std::move(shift));
  }
  placeRows();
}

void PinnedScrollContent::moveDrag(QPoint globalPos) {
  if (!m_drag) return;
  m_drag->pointer = globalPos;
  updateDragTarget();
  placeRows();
  const int y = viewport()->mapFromGlobal(globalPos).y();
  const bool nearEdge = y < kAutoScrollEdge || y > viewport()->height() - kAutoScrollEdge;
  // The flag keeps to one chain of ticks; without it each mouse move near the edge would add
  // another and speed up the scroll.
  if (nearEdge && !m_drag->scrolling) {
    m_drag->scrolling = true;
    clock()->callAfter(kAutoScrollTickMs, this, [this] { autoScrollTick(); });
  }
}

void PinnedScrollContent::autoScrollTick() {
  if (!m_drag) return;
  const int y = viewport()->mapFromGlobal(m_drag->pointer).y();
  const int height = viewport()->height();
  // Depth into the edge zone, from -1 (up) to 1 (down): with an edge of 40, a pointer at y = 10
  // gives -30 / 40 = -0.75.
  double closeness = 0;
  if (y < kAutoScrollEdge) closeness = -double(kAutoScrollEdge - y) / kAutoScrollEdge;
  if (y > height - kAutoScrollEdge)
    closeness = double(y - (height - kAutoScrollEdge)) / kAutoScrollEdge;
  closeness = std::clamp(closeness, -1.0, 1.0);
  QScrollBar* bar = verticalScrollBar();
  const int before = bar->value();
  if (closeness != 0) bar->setValue(before + int(std::lround(closeness * kAutoScrollSpeed)));
  // The chain ends when the pointer has left the zone or the bar did not move, as at the end of
  // its range; the next moveDrag near an edge starts it again.
  if (closeness == 0 || bar->value() == before) {
    m_drag->scrolling = false;
    return;
  }
  updateDragTarget();
  placeRows();
  clock()->callAfter(kAutoScrollTickMs, this, [this] { autoScrollTick(); });
}

// Take three rows of 50 from y = 0, the first dragged until its centre is at 80. Only the second
// row's middle, 75, is passed, so the target is 1. The second row shifts by 0 - 50 = -50 into the
// first slot, the third by 50 - 50 = 0.
void PinnedScrollContent::updateDragTarget() {
  const int dragged = rowHeight(m_drag->row);
  const int centre = m_content->mapFromGlobal(m_drag->pointer).y() - m_drag->grab + dragged / 2;
  // The row goes past each other row whose middle, in its own slot, it has crossed.
  int y = rowsTop();
  int target = 0;
  for (QWidget* row : m_rows) {
    const int h = rowHeight(row);
    if (row != m_drag->row && y + h / 2 < centre) ++target;
    y += h;
  }
  m_drag->newIndex = target;
  int other = 0;
  for (int i = 0; i < int(m_rows.size()); ++i) {
    if (i == m_drag->oldIndex) continue;
    // Shift from the row's own slot to its slot with a gap at the target.
    const double shift = (other >= target ? dragged : 0) - (i > m_drag->oldIndex ? dragged : 0);
    m_drag->shifts[m_rows[i]]->animateTo(shift);
    ++other;
  }
}

void PinnedScrollContent::endDrag() {
  if (!m_drag) return;
  const int oldIndex = m_drag->oldIndex, newIndex = m_drag->newIndex;
  // The shifts go with the drag, so the rows return to their old slots; reordering is left to
  // whoever handles dropped, which is emitted even when the index is unchanged.
  m_drag.reset();
  placeRows();
  // During the drag placeRows raised the dragged row over the header; this puts the header back on
  // top.
  placeHeader();
  emit dropped(oldIndex, newIndex);
}

void PinnedScrollContent::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

void PinnedScrollContent::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  placeHeader();
  // The dragged row moved with the content and has to go back under the pointer; placeRows emits
  // rowsPlaced itself.
  if (m_drag)
    placeRows();
  else
    emit rowsPlaced();
}

bool PinnedScrollContent::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && watched == m_content) relayout();
  return QScrollArea::eventFilter(watched, event);
}

bool PinnedScrollContent::focusNextPrevChild(bool next) {
  if (!QScrollArea::focusNextPrevChild(next)) return false;
  // QScrollArea has only brought the focused control into the viewport, without regard to the
  // header and the bottom cover lying over it.
  revealFocusedRow();
  return true;
}

void PinnedScrollContent::revealFocusedRow() {
  QWidget* focus = focusWidget();
  if (!focus || !m_content->isAncestorOf(focus)) return;
  // The whole row of the focused control, so its card is seen, not only the control.
  QWidget* shown = focus;
  for (QWidget* row : m_rows)
    if (row == focus || row->isAncestorOf(focus)) shown = row;
  const QRect box(shown->mapTo(m_content, QPoint(0, 0)), shown->size());
  QScrollBar* bar = verticalScrollBar();
  const int visibleTop =
      m_header ? std::max(bar->value(), m_header->geometry().bottom() + 1) : bar->value();
  int covered = 0;
  if (m_bottomCover && m_bottomCover->isVisible()) {
    const int coverTop = viewport()->mapFromGlobal(m_bottomCover->mapToGlobal(QPoint(0, 0))).y();
    covered = std::clamp(viewport()->height() - coverTop, 0, viewport()->height());
  }
  // With a scroll value of 100, a view of 400 and a cover of 60, rows show down to 440. A row on
  // pixels 420 to 469 then moves the value to 100 + 469 + 1 - 440 = 130. A row too tall for the
  // gap is aligned by its top instead.
  const int visibleBottom = bar->value() + viewport()->height() - covered;
  if (box.height() > visibleBottom - visibleTop || box.top() < visibleTop)
    bar->setValue(bar->value() - (visibleTop - box.top()));
  else if (box.bottom() >= visibleBottom)
    bar->setValue(bar->value() + box.bottom() + 1 - visibleBottom);
}

}  // namespace meridale
