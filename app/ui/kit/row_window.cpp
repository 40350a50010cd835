/*
 * Keeps widgets only for the items near the visible part of a long list. Item heights become
 * running offsets, the scroll position is looked up in them to find a window of items, and the
 * rows for that window are made, reused or let go before the view gets them with the pixels above
 * and below. Rows held for the focus outside the window are placed here instead. Nothing here
 * listens to the view, so the owner has to call place after a scroll, a resize or a drop.
 */
#include "app/ui/kit/row_window.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/pinned_scroll_content.h"

namespace meridale {

RowWindow::RowWindow(PinnedScrollContent& view, double reach, Maker make, int keep, Reuse reuse)
    : m_view(view),
      m_reach(reach),
      m_make(std::move(make)),
      m_keep(keep),
      m_reuse(std::move(reuse)) {}

RowWindow::~RowWindow() = default;

void RowWindow::setReach(double reach) {
  if (reach == m_reach) return;
  m_reach = reach;
  // No real window equals this pair, so the next place rebuilds even if the same range comes out.
  m_window = {-1, -1};
}

void RowWindow::setItems(std::vector<std::string> ids, std::vector<int> heights) {
  m_ids = std::move(ids);
  // Heights 40, 60 and 50 give 0, 40, 100, 150: item i spans m_tops[i] to m_tops[i + 1], and an
  // empty list leaves just the 0.
  m_tops.assign(1, 0);
  m_tops.reserve(heights.size() + 1);
  for (const int height : heights) m_tops.push_back(m_tops.back() + height);
  if (!m_kept.empty()) {
    // Kept rows of items no longer listed will not come back.
    const std::unordered_set<std::string> listed(m_ids.begin(), m_ids.end());
    std::erase_if(m_kept, [&](const auto& kept) {
      if (listed.count(kept.first)) return false;
      if (kept.second) kept.second->deleteLater();
      return true;
    });
  }
  m_window = {-1, -1};
  place();
}

QWidget* RowWindow::rowFor(const std::string& id) const {
  const auto found = m_rows.find(id);
  return found == m_rows.end() ? nullptr : found->second.data();
}

std::vector<QWidget*> RowWindow::aside() const {
  std::vector<QWidget*> rows;
  for (const auto& [index, row] : m_aside) rows.push_back(row);
  return rows;
}

std::pair<qsizetype, qsizetype> RowWindow::windowInView() const {
  const qsizetype count = qsizetype(m_tops.size()) - 1;
  if (std::isinf(m_reach)) return {0, count};
  const int height = m_view.viewport()->height();
  const int reach = int(height * m_reach);
  // In the rows' own offsets, from the first row's top.
  const int offset = m_view.verticalScrollBar()->value() - m_view.rowsStart();
  const int from = offset - reach, to = offset + height + reach;
  // First is the first item ending below from, last the first one starting at or after to. With
  // offsets 0, 40, 100, 150, from 50 and to 90 give {1, 2}, so just item 1. Items of height 0 can
  // put last before first, hence the max below.
  const auto first = std::upper_bound(m_tops.begin() + 1, m_tops.end(), from) - m_tops.begin() - 1;
  const auto last = std::lower_bound(m_tops.begin(), m_tops.end() - 1, to) - m_tops.begin();
  return {first, std::max(first, last)};
}

bool RowWindow::place() {
  // A drag moves the rows it was given; the window waits for the drop.
  if (m_placing || m_view.isDragging()) return false;
  // Turns away a nested call, such as one made in answer to the view placing its rows; the loop
  // below looks at the new position itself. Its limit of three rounds stops a window that keeps
  // flipping.
  const QScopedValueRollback placing(m_placing, true);
  bool changed = false;
  // Placing the rows can move the scroll position (a shorter list), which moves the window.
  for (int round = 0; round < 3; ++round) {
    const std::pair<qsizetype, qsizetype> window = windowInView();
    if (window == m_window) break;
    m_window = window;
    makeRows();
    changed = true;
  }
  // Needed even when the window is unchanged, as the viewport's width may have changed.
  placeAside();
  return changed;
}

void RowWindow::makeRows() {
  const auto [first, last] = m_window;
  std::vector<qsizetype> made;
  for (qsizetype i = first; i < last; ++i) made.push_back(i);
  // Reads m_rows, so it must run before that map is replaced. With window {5, 12}, focus on item
  // 20 adds 19, 20 and 21, while focus on item 11 adds only 12.
  if (const qsizetype focused = focusedItem(); focused >= 0) {
    const qsizetype end = std::min(focused + 2, qsizetype(m_ids.size()));
    for (qsizetype i = std::max<qsizetype>(0, focused - 1); i < end; ++i)
      if (i < first || i >= last) made.push_back(i);
    std::sort(made.begin(), made.end());
  }
  std::map<std::string, QPointer<QWidget>> kept;
  std::vector<QWidget*> window;
  m_made.clear();
  m_aside.clear();
  for (const qsizetype i : made) {
    const std::string& id = m_ids[size_t(i)];
    QWidget* row = rowFor(id);
    // A row still made is taken as it is, without m_reuse; only one coming back from m_kept is
    // brought up to date. If that widget was deleted meanwhile, the null leads to a new row.
    if (!row && (row = takeKept(id)) && m_reuse) m_reuse(i, row);
    if (!row) row = m_make(i, m_view.widget());
    kept[id] = row;
    m_made.push_back(row);
    if (i >= first && i < last)
      window.push_back(row);
    else
      m_aside.emplace_back(i, row);
  }
  for (auto& [id, row] : m_rows)
    if (row && !kept.count(id)) letGo(id, row);
  m_rows = std::move(kept);
  // With offsets 0, 40, 100, 150 and window {1, 2}, the view gets 40 pixels above and 50 below.
  m_view.setRows(window, m_tops[size_t(first)], m_tops.back() - m_tops[size_t(last)]);
  placeAside();
}

QWidget* RowWindow::takeKept(const std::string& id) {
  const auto found = std::find_if(m_kept.begin(), m_kept.end(),
                                  [&](const auto& kept) { return kept.first == id; });
  if (found == m_kept.end()) return nullptr;
  QWidget* row = found->second.data();
  m_kept.erase(found);
  return row;
}

void RowWindow::letGo(const std::string& id, QWidget* row) {
  row->hide();
  m_kept.emplace_back(id, row);
  // With m_keep at 0 the row just added goes again at once, so nothing is kept.
  while (m_kept.size() > size_t(m_keep)) {
    if (m_kept.front().second) m_kept.front().second->deleteLater();
    m_kept.erase(m_kept.begin());
  }
}

qsizetype RowWindow::focusedItem() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return -1;
  for (const auto& [id, row] : m_rows) {
    if (!row || (row != focus && !row->isAncestorOf(focus))) continue;
    // A focused row whose id is no longer listed gives -1, so it gets no special hold and is let
    // go.
    const auto at = std::find(m_ids.begin(), m_ids.end(), id);
    return at == m_ids.end() ? -1 : qsizetype(at - m_ids.begin());
  }
  return -1;
}

void RowWindow::placeAside() {
  for (const auto& [index, row] : m_aside) {
    const size_t i = size_t(index);
    row->setGeometry(0, m_view.rowsStart() + m_tops[i], m_view.viewport()->width(),
                     m_tops[i + 1] - m_tops[i]);
    row->show();
  }
}

void RowWindow::chainFocus(QWidget* after) const {
  QWidget* previous = after;
  for (QWidget* row : m_made) previous = placeInFocusChain(previous, row);
}

}  // namespace meridale
