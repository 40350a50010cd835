#pragma once

#include <QPointer>
#include <QScrollArea>
#include <memory>
#include <vector>

namespace meridale {

class AnimationClock;

/// A row holder that shows its child at a fraction of the child's height, centred and
/// clipped; a factor of 0 takes no space at all.
class HeightFactorBox : public QWidget {
 public:
  explicit HeightFactorBox(QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return m_child; }
  double heightFactor() const { return m_factor; }
  void setHeightFactor(double factor);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeChild();
  QWidget* m_child;
  double m_factor = 1.0;
};

/// A vertical scroll view that lays out its items itself: an optional leading item, an
/// optional header that stays
/// pinned at the top of the visible area while the rows pass under it, the rows at their
/// size hint's height, and an optional footer. A row can be dragged to a new place: it follows
/// the pointer, the others slide aside, and near an edge the view scrolls.
class PinnedScrollContent : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr qint64 kSlideMs = 200;
  /// Pixels scrolled per tick at the very edge; less further in.
  static constexpr double kAutoScrollSpeed = 50;
  static constexpr int kAutoScrollEdge = 48;
  static constexpr qint64 kAutoScrollTickMs = 16;

  explicit PinnedScrollContent(QWidget* parent = nullptr);
  ~PinnedScrollContent() override;

  /// The pinned header; the view takes ownership, a previous one is deleted.
  void setHeader(QWidget* header);
  QWidget* header() const { return m_header; }
  /// Shown above the header, scrolling away with the rows; the caller keeps ownership and may
  /// move it elsewhere (a previous one is hidden, not deleted). Null removes it.
  void setLeading(QWidget* leading);
  QWidget* leading() const { return m_leading; }
  /// Shown after the last row; the view takes ownership, a previous one is deleted.
  void setFooter(QWidget* footer);

  /// The rows in display order, made children of the view's content. Rows no longer listed
  /// stay children until their owner deletes them. Ends a drag in progress without a drop.
  void setRows(const std::vector<QWidget*>& rows);
  /// The same for a stretch of a longer list whose other rows have no widget: `above` and
  /// `below` pixels stand for them, so the scroll range covers the whole list.
  void setRows(const std::vector<QWidget*>& rows, int above, int below);
  const std::vector<QWidget*>& rows() const { return m_rows; }

  /// Starts moving `row` with the pointer at `globalPos`.
  void beginDrag(QWidget* row, QPoint globalPos);
  void moveDrag(QPoint globalPos);
  /// Drops the row at its current place and emits `dropped`.
  void endDrag();
  bool isDragging() const { return m_drag != nullptr; }

  /// The content's vertical offset where the rows, or the space above them, begin.
  int rowsStart() const { return leadingHeight() + headerHeight(); }
  /// The content's vertical offset of `row` when no drag moves it.
  int naturalY(const QWidget* row) const;

  /// Lays out the items again; rows call it when their height changes.
  void relayout();

  /// A widget drawn over the view's bottom edge (not owned); a row that takes the keyboard
  /// focus is scrolled clear of it, and of the pinned header.
  void setBottomCover(QWidget* cover) { m_bottomCover = cover; }
  /// Scrolls the row holding the focus into view, clear of the header and the bottom cover.
  void revealFocusedRow();

 signals:
  /// A dragged row was let go: `newIndex` counts the rows without the moved one.
  void dropped(int oldIndex, int newIndex);
  /// The rows were placed again or the view scrolled: which rows are visible may have changed.
  void rowsPlaced();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  struct Drag;
  AnimationClock* clock() const;
  int rowHeight(const QWidget* row) const;
  int headerHeight() const;
  int leadingHeight() const;
  int rowsTop() const;
  void placeHeader();
  void placeRows();
  void updateDragTarget();
  void autoScrollTick();

  QWidget* m_content;
  QPointer<QWidget> m_header;
  QPointer<QWidget> m_leading;
  QPointer<QWidget> m_footer;
  std::vector<QWidget*> m_rows;
  int m_above = 0;
  int m_below = 0;
  std::unique_ptr<Drag> m_drag;
  QPointer<QWidget> m_bottomCover;
};

}  // namespace meridale
