#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace meridale {

class PinnedScrollContent;

/// The rows of a long list in a `PinnedScrollContent` that exist only in and near the visible
/// area. Each item has an id and a height; the scroll range covers every item, those without a
/// row as plain space. A row is made by `make` when its item comes within the reach and let go
/// (hidden, deleted later) when it leaves; a row holding the keyboard focus stays, with the
/// rows before and after it, so Tab and Shift+Tab walk on from it.
class RowWindow {
 public:
  /// Makes the row of item `index` as a child of `parent`.
  using Maker = std::function<QWidget*(qsizetype index, QWidget* parent)>;
  /// Brings a kept row up to date with item `index` as it comes back.
  using Reuse = std::function<void(qsizetype index, QWidget* row)>;
  static constexpr double kEveryRow = std::numeric_limits<double>::infinity();

  /// With `keep`, up to that many rows that left stay hidden, the last to leave kept longest,
  /// and come back through `reuse` instead of being made again.
  RowWindow(PinnedScrollContent& view, double reach, Maker make, int keep = 0, Reuse reuse = {});
  ~RowWindow();

  /// How far above and below the visible area rows exist, in viewport heights; `kEveryRow`
  /// makes every row. Takes effect at the next `place`.
  void setReach(double reach);
  /// The items in order, their ids and heights (the same count); the rows of ids still listed
  /// are kept. Places the window again.
  void setItems(std::vector<std::string> ids, std::vector<int> heights);
  /// Makes and lets go of rows for the view's scroll position and size; returns whether the rows
  /// made changed. Does nothing while the view drags a row.
  bool place();

  const std::vector<std::string>& ids() const { return m_ids; }
  /// The row of `id` if it is made, else null.
  QWidget* rowFor(const std::string& id) const;
  /// Every row made, in the items' order.
  const std::vector<QWidget*>& rows() const { return m_made; }
  /// The rows kept outside the reach: a focused row and its neighbours.
  std::vector<QWidget*> aside() const;
  /// Puts the rows right after `after` in the Tab order, in the items' order, each with its
  /// focusable widgets; what a row makes later and places after itself follows it there.
  void chainFocus(QWidget* after) const;

 private:
  // The items, first and past-the-last, in or near the visible area.
  std::pair<qsizetype, qsizetype> windowInView() const;
  void makeRows();
  // The item holding the keyboard focus, or -1.
  qsizetype focusedItem() const;
  void placeAside();
  // Takes the kept row of `id` back, or null.
  QWidget* takeKept(const std::string& id);
  void letGo(const std::string& id, QWidget* row);

  PinnedScrollContent& m_view;
  double m_reach;
  Maker m_make;
  int m_keep;
  Reuse m_reuse;
  // The rows kept after leaving, the first to leave first.
  std::vector<std::pair<std::string, QPointer<QWidget>>> m_kept;
  std::vector<std::string> m_ids;
  // Each item's offset from the first row's top, and the total last.
  std::vector<int> m_tops{0};
  std::pair<qsizetype, qsizetype> m_window{0, 0};
  std::map<std::string, QPointer<QWidget>> m_rows;
  std::vector<QWidget*> m_made;
  // The rows made outside the window, by item index: placed here, not by the view.
  std::vector<std::pair<qsizetype, QWidget*>> m_aside;
  bool m_placing = false;
};

}  // namespace meridale
