#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "packages/tamsel_ui/animation_controller.h"

class QScrollArea;

namespace meridale {

class CustomDropdownMenuItem;
class DropdownRoute;

/// One row of the open menu: the caller's row in a 36-px box with the row insets, marked
/// when it holds the selected value; a click, Enter or Space chooses it. A screen reader reads
/// it as an item of the menu's list, named by the item's label (else the texts it shows),
/// selected when marked.
class DropdownMenuItemButton : public QWidget {
  Q_OBJECT
 public:
  DropdownMenuItemButton(DropdownRoute* route, int itemIndex, QWidget* parent);

  int itemIndex() const { return m_index; }
  bool isMarked() const;
  CustomDropdownMenuItem* item() const;
  /// Fades with the route's animation over the row's own share of it.
  void applyAnimation(double t);
  void choose();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  DropdownRoute* m_route;
  int m_index;
  bool m_hovered = false;
  bool m_pressed = false;
};

/// The menu of an open dropdown: the caller's search field above a scrolling list of the
/// rows that match its query. Each change of the query starts a numbered search pass; only
/// the latest pass's rows are listed, whenever it finishes. Of the listed rows only those
/// near the scrolled view (and the focused one) are shown widgets, so a keystroke or a
/// scroll touches a screenful of rows, not every zone. The list is one Tab stop between the
/// search field and what follows the menu; the arrow keys move through its rows.
class DropdownMenu : public QWidget {
  Q_OBJECT
 public:
  explicit DropdownMenu(DropdownRoute* route);
  ~DropdownMenu() override;

  QScrollArea* list() const { return m_list; }
  /// The rows of every item, in order.
  const std::vector<DropdownMenuItemButton*>& rows() const { return m_rows; }
  /// The rows listed for the query, in order, shown or scrolled away.
  std::vector<DropdownMenuItemButton*> visibleRows() const;
  /// Shows a listed row at its place in the list, so that it can take the focus.
  void revealRow(DropdownMenuItemButton* row);
  /// Whether a search pass has finished yet: the list is empty until then.
  bool hasRows() const { return m_shownPass > 0; }

  /// The measured height of the search field, 0 without one.
  double searchFieldHeight() const;
  /// Height the menu wants: search field, list insets and the visible rows.
  double contentHeight() const;
  /// Lays out the field and the list for the menu's current size.
  void layoutContent();
  double scrollOffset() const;
  void setScrollOffset(double offset);
  /// Scrolls over 100 ms with an ease-in-out curve.
  void animateScrollTo(double offset);

  /// Opacity of the whole menu and growth of its background at the route's value `t`.
  double fadeOpacity() const { return m_fade; }
  double backgroundGrowth() const { return m_growth; }
  void applyAnimation(double t, bool closing);

 signals:
  /// The visible rows changed.
  void rowsChanged();

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  /// The row Tab enters the list at: the marked one when listed, else the first listed.
  DropdownMenuItemButton* entryRow() const;
  /// Focuses the first widget Tab reaches beyond the rows, forwards or backwards.
  bool leaveList(bool next);
  static QCoro::Task<> runSearchPass(QPointer<DropdownMenu> menu, quint64 pass);
  void startSearchPass();
  void showRows(const std::vector<bool>& visible, quint64 pass);
  void showRowsInView();
  void placeRow(DropdownMenuItemButton* row);

  DropdownRoute* m_route;
  QWidget* m_field;
  QScrollArea* m_list;
  QWidget* m_rowsBox;
  std::vector<DropdownMenuItemButton*> m_rows;
  std::vector<bool> m_listed;
  /// Each listed row's top in the list, as last laid out.
  std::vector<int> m_tops;
  double m_fade = 0, m_growth = 0;
  quint64 m_startedPass = 0;
  quint64 m_shownPass = 0;
  std::unique_ptr<AnimationController> m_scroll;
  double m_scrollFrom = 0, m_scrollTo = 0;
  QList<QMetaObject::Connection> m_searchConnections;
};

}  // namespace meridale
