/*
 * Builds the rows of an open dropdown from the route's options and keeps three parallel lists in
 * step by item index: the row widgets, the flags for those matching the query, and their tops in
 * the list. A query change runs a match pass that ends in showRows(), which stores the flags and
 * emits rowsChanged(). layoutContent() must run after that, because scrolling and focusing place
 * rows by the tops it computes. Rows reach their options, cached heights and neighbours through
 * the route, and a chosen row hands its value to the route's pop().
 */
#include "app/ui/dropdown/dropdown_menu.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "app/ui/dropdown/custom_dropdown_menu_item.h"
#include "app/ui/dropdown/dropdown_route.h"
#include "app/ui/elements/button_accessibility.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {

using C = DropdownMenuConfig;

// Rows shown above and below the scrolled view, so a short scroll finds them ready.
constexpr int kOverscanPx = 2 * int(C::kItemHeight);

// Fades `widget`; at full opacity it draws straight through, with no offscreen copy and
// its mask in force.
void setWidgetOpacity(QWidget* widget, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (opacity >= 1.0) {
    // The widget owns its effect, so setting null also deletes it; the next fade makes a new one.
    if (effect) widget->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

// The list's scrollbar: a thin rounded thumb, no track and no arrows.
class ThinScrollBar : public QScrollBar {
 public:
  ThinScrollBar() : QScrollBar(Qt::Vertical) { setFixedWidth(C::kScrollbarThickness); }
  // The scroll area reserves the hinted width for its bar.
  QSize sizeHint() const override { return {C::kScrollbarThickness, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // With nothing to scroll there is no thumb, and the division by the range below never meets
    // zero.
    if (maximum() <= minimum()) return;
    const double total = maximum() - minimum() + pageStep();
    // The thumb's share of the bar is the page's share of the content, but at least 24 px. With a
    // range of 0 to 600, a page of 200 and a bar 200 high, the thumb is 200 * 200 / 800 = 50 px;
    // at value 300 it starts at 150 * 300 / 600 = 75.
    const double thumb = std::max(24.0, height() * pageStep() / total);
    const double y = (height() - thumb) * (value() - minimum()) / (maximum() - minimum());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ThemeProvider::colorSchemeOf(this).onSurface, 0.4));
    const double r = C::kScrollbarThickness / 2.0;
    painter.drawRoundedRect(QRectF(0, y, width(), thumb), r, r);
  }
};

// A row as a reader finds it: an item of the menu's list, selected when marked, chosen by
// its press action.
class RowAccessible : public QAccessibleWidget {
 public:
  explicit RowAccessible(DropdownMenuItemButton* row)
      : QAccessibleWidget(row, QAccessible::ListItem), m_row(row) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = m_row->isMarked();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    const QString name = m_row->accessibleName();
    return name.isEmpty() ? shownTextsOf(const_cast<RowAccessible*>(this)) : name;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) m_row->choose();
  }

 private:
  DropdownMenuItemButton* m_row;
};

// Rows are recognised by type, but their container is a plain QWidget and is known only by its
// object name, so the name set in the DropdownMenu constructor must match this one. Null leaves
// other objects to Qt's remaining factories.
QAccessibleInterface* dropdownAccessibleFactory(const QString&, QObject* object) {
  if (auto* row = qobject_cast<DropdownMenuItemButton*>(object)) return new RowAccessible(row);
  if (auto* widget = qobject_cast<QWidget*>(object);
      widget && widget->objectName() == QLatin1String("dropdownRows"))
    return new QAccessibleWidget(widget, QAccessible::List);
  return nullptr;
}

void installDropdownAccessibility() {
  // Each menu calls this, but the static's initialiser runs once, so the factory is registered a
  // single time.
  static const bool installed = [] {
    QAccessible::installFactory(dropdownAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

DropdownMenuItemButton::DropdownMenuItemButton(DropdownRoute* route, int itemIndex, QWidget* parent)
    : QWidget(parent), m_route(route), m_index(itemIndex) {
  setObjectName(QStringLiteral("dropdownRow"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(int(C::kItemHeight));
  setAttribute(Qt::WA_Hover);
  CustomDropdownMenuItem* row = item();
  setAccessibleName(row->label());
  row->setParent(this);
  // The item asks for at least 48 px by itself; without dropping that minimum it would stick out
  // of this lower, fixed-height box.
  row->setMinimumHeight(0);
  row->setGeometry(rect());
  // These colours are set on the item itself, so they win over the list's text colour, which the
  // item would otherwise inherit.
  if (isMarked()) {
    QPalette palette = row->palette();
    palette.setColor(QPalette::WindowText, route->options().selectedItemTextColor);
    palette.setColor(QPalette::Text, route->options().selectedItemTextColor);
    row->setPalette(palette);
  }
  row->show();
}

CustomDropdownMenuItem* DropdownMenuItemButton::item() const {
  return m_route->options().items[m_index];
}

bool DropdownMenuItemButton::isMarked() const {
  // hasNoSelection overrides selectedIndex, so an index left at 0 doesn't mark the first row.
  return !m_route->options().hasNoSelection && m_index == m_route->options().selectedIndex;
}

void DropdownMenuItemButton::applyAnimation(double t) {
  const auto [start, end] = rowOpacityInterval(m_index, int(m_route->options().items.size()));
  setWidgetOpacity(this, intervalValue(t, start, end));
}

void DropdownMenuItemButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  if (isMarked()) painter.fillRect(rect(), m_route->options().selectedItemColor);
  const bool focusShown =
      hasFocus() && FocusVisibility::instance().mode() == FocusVisibility::Mode::traditional;
  // One overlay at most is drawn over the mark's fill: pressed wins over focus, and focus over
  // hover.
  if (m_pressed) {
    painter.fillRect(rect(), theme.splash);
  } else if (focusShown) {
    painter.fillRect(rect(), theme.focus);
  } else if (m_hovered) {
    painter.fillRect(rect(), theme.hover);
  }
}

void DropdownMenuItemButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_pressed = true;
  update();
}

void DropdownMenuItemButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressed) return QWidget::mouseReleaseEvent(event);
  m_pressed = false;
  update();
  // Releasing outside the row drops the press without choosing. The pressed state is cleared
  // first, since choose() hands control to the route.
  if (rect().contains(event->position().toPoint())) choose();
}

void DropdownMenuItemButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      choose();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // Arrows step through the listed rows, including those scrolled away and hidden. At either
      // end the key is swallowed and the focus stays put.
      const auto rows = m_route->menu()->visibleRows();
      auto here = std::find(rows.begin(), rows.end(), this);
      if (here == rows.end()) return;
      DropdownMenuItemButton* next = nullptr;
      if (event->key() == Qt::Key_Up && here != rows.begin())
        next = *std::prev(here);
      else if (event->key() == Qt::Key_Down && std::next(here) != rows.end())
        next = *std::next(here);
      if (next) {
        // The neighbour may be hidden, and a hidden widget can't take the focus, so it is placed
        // and shown first. The Tab reason then lets focusInEvent() scroll to it, which a mouse
        // reason would prevent.
        m_route->menu()->revealRow(next);
        next->setFocus(Qt::TabFocusReason);
      }
      return;
    }
    default:
      // Typing on a row searches: the keys go on to the search field, which keeps the focus.
      if (QLineEdit* query = m_route->options().searchController;
          query && query->isVisible() && !query->isReadOnly() &&
          (event->key() == Qt::Key_Backspace ||
           (!event->text().isEmpty() && event->text().at(0).isPrint()))) {
        // Space never arrives here, because it chooses the row above. Other printable keys and
        // Backspace are sent on at once, so the key that moves the focus is also typed into the
        // field.
        query->setFocus(Qt::OtherFocusReason);
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                       event->isAutoRepeat(), event->count());
        QCoreApplication::sendEvent(query, &copy);
        return;
      }
      QWidget::keyPressEvent(event);
  }
}

void DropdownMenuItemButton::focusInEvent(QFocusEvent* event) {
  update();
  // Only keyboard focus scrolls: a row focused by a click is already where the user looks.
  if (event->reason() == Qt::MouseFocusReason ||
      FocusVisibility::instance().mode() != FocusVisibility::Mode::traditional)
    return;
  // Passing this row's index in place of the selected one yields the offset that brings this row
  // towards the middle of the view; the other limits are ignored.
  const MenuLimits limits =
      getMenuLimits(m_route->rows(), m_route->buttonRect(), m_index, m_route->availableHeight());
  m_route->menu()->animateScrollTo(limits.scrollOffset);
}

void DropdownMenuItemButton::focusOutEvent(QFocusEvent*) { update(); }

void DropdownMenuItemButton::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void DropdownMenuItemButton::leaveEvent(QEvent*) {
  m_hovered = false;
  m_pressed = false;
  update();
}

void DropdownMenuItemButton::resizeEvent(QResizeEvent*) {
  item()->setGeometry(
      QRect(QPoint(), size()).adjusted(int(C::kItemInset), 0, -int(C::kItemInset), 0));
  // Placement reads the cached heights instead of laying rows out again.
  auto& heights = m_route->itemHeights();
  // Writes the real height back to the cache that contentHeight(), layoutContent() and placeRow()
  // read. The check skips a cache that has no entry for this row.
  if (m_index < int(heights.size())) heights[m_index] = height();
}

void DropdownMenuItemButton::choose() { m_route->pop(item()->value()); }

DropdownMenu::DropdownMenu(DropdownRoute* route)
    : QWidget(route),
      m_route(route),
      m_field(route->options().searchField),
      m_list(new QScrollArea(this)),
      m_rowsBox(new QWidget) {
  setObjectName(QStringLiteral("dropdownMenu"));
  installDropdownAccessibility();
  m_rowsBox->setObjectName(QStringLiteral("dropdownRows"));
  const DropdownRouteOptions& options = route->options();
  setWidgetOpacity(this, 0);
  // The menu's text style reaches the rows; the caller's field keeps its own look.
  m_rowsBox->setFont(options.style.font(ThemeProvider::themeOf(route).fontFamily));
  if (options.style.color.isValid()) {
    QPalette palette = m_rowsBox->palette();
    palette.setColor(QPalette::WindowText, options.style.color);
    palette.setColor(QPalette::Text, options.style.color);
    m_rowsBox->setPalette(palette);
  }
  if (m_field) {
    m_field->setParent(this);
    m_field->show();
  }
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The list never sizes its content; layoutContent() sets both width and height of the rows box.
  m_list->setWidgetResizable(false);
  m_list->viewport()->setAutoFillBackground(false);
  // Replaced before the valueChanged connection below, which must be made on the bar that stays.
  m_list->setVerticalScrollBar(new ThinScrollBar);
  m_list->setAttribute(Qt::WA_TranslucentBackground);
  m_list->setWidget(m_rowsBox);
  // The menu's background lies under the list; nothing of the list paints over it.
  m_rowsBox->setAutoFillBackground(false);
  for (int i = 0; i < int(options.items.size()); ++i) {
    auto* row = new DropdownMenuItemButton(route, i, m_rowsBox);
    // An explicit hide keeps the row from appearing along with its parent; showRowsInView() and
    // revealRow() decide when it becomes visible.
    row->hide();
    m_rows.push_back(row);
  }
  // Both lists need one entry per row before scrolling is connected, because showRowsInView()
  // indexes them without checks.
  m_listed.assign(m_rows.size(), false);
  m_tops.assign(m_rows.size(), 0);
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { showRowsInView(); });
  // A match that answers at once finishes inside this constructor, before a caller can connect to
  // rowsChanged(); hasRows() is already true by then.
  startSearchPass();
  if (QLineEdit* query = options.searchController) {
    m_searchConnections.append(
        connect(query, &QLineEdit::textChanged, this, [this] { startSearchPass(); }));
    // A selection change reruns the match even when the text is the same; showRows() drops a
    // result that lists the same rows.
    m_searchConnections.append(
        connect(query, &QLineEdit::selectionChanged, this, [this] { startSearchPass(); }));
  }
}

DropdownMenu::~DropdownMenu() {
  // The base destructor would cut these connections too, but only after this class's members are
  // gone. Cutting them here keeps a late signal from the query from starting a pass on a
  // half-destroyed menu.
  for (const auto& connection : m_searchConnections) disconnect(connection);
}

std::vector<DropdownMenuItemButton*> DropdownMenu::visibleRows() const {
  std::vector<DropdownMenuItemButton*> out;
  for (DropdownMenuItemButton* row : m_rows)
    if (m_listed[row->itemIndex()]) out.push_back(row);
  return out;
}

void DropdownMenu::revealRow(DropdownMenuItemButton* row) {
  // An unlisted row has no current top, so it is left alone. A revealed row outside the view must
  // be focused right away: the next showRowsInView() hides it again unless it has the focus.
  if (!m_listed[row->itemIndex()]) return;
  placeRow(row);
  if (row->isHidden()) row->show();
}

DropdownMenuItemButton* DropdownMenu::entryRow() const {
  const auto rows = visibleRows();
  for (DropdownMenuItemButton* row : rows)
    if (row->isMarked()) return row;
  return rows.empty() ? nullptr : rows.front();
}

bool DropdownMenu::focusNextPrevChild(bool next) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return QWidget::focusNextPrevChild(next);
  // Qt passes Tab up from the focused child to its parents, so this sees keys pressed on a row or
  // in the field. From a row, Shift+Tab goes to the query if it can be used; otherwise the rows
  // are left as one block.
  if (m_rowsBox->isAncestorOf(focused)) {
    QLineEdit* query = m_route->options().searchController;
    if (!next && query && query->isVisible() && query->isEnabled()) {
      query->setFocus(Qt::BacktabFocusReason);
      return true;
    }
    return leaveList(next);
  }
  // Tab from anywhere in the field goes straight to the entry row. If no row is listed, Qt's own
  // order applies.
  if (next && m_field && (focused == m_field || m_field->isAncestorOf(focused)))
    if (DropdownMenuItemButton* row = entryRow()) {
      revealRow(row);
      row->setFocus(Qt::TabFocusReason);
      return true;
    }
  return QWidget::focusNextPrevChild(next);
}

bool DropdownMenu::leaveList(bool next) {
  if (m_rows.empty()) return QWidget::focusNextPrevChild(next);
  QWidget* edge = next ? m_rows.back() : m_rows.front();
  // Starts at the outermost row in the direction of travel and follows the focus chain, skipping
  // rows and widgets that can't take Tab. The chain is a ring, so coming back to the start means
  // there is nowhere to go, and the focus stays.
  for (QWidget* w = next ? edge->nextInFocusChain() : edge->previousInFocusChain(); w != edge;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
    if (m_rowsBox->isAncestorOf(w) || w->window() != window() || !w->isVisible() ||
        !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
      continue;
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

double DropdownMenu::searchFieldHeight() const {
  return m_field ? m_field->sizeHint().height() : 0.0;
}

double DropdownMenu::contentHeight() const {
  double rows = 0;
  for (DropdownMenuItemButton* row : visibleRows())
    rows += m_route->itemHeights()[row->itemIndex()];
  return searchFieldHeight() + 2 * C::kMenuInset + rows;
}

// Stacks the listed rows from the inset down: with heights of 36, the second listed row's top is
// 36 px below the first's, whatever unlisted items lie between. Unlisted rows keep stale tops,
// which is harmless because their flag is tested before they are shown.
void DropdownMenu::layoutContent() {
  const int field = int(searchFieldHeight());
  if (m_field) m_field->setGeometry(0, 0, width(), field);
  int y = int(C::kMenuInset);
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!m_listed[i]) continue;
    m_tops[i] = y;
    y += int(m_route->itemHeights()[i]);
  }
  const int total = y + int(C::kMenuInset);
  // The list's height first, so the scroll area knows whether its bar takes room.
  m_rowsBox->resize(m_rowsBox->width(), total);
  m_list->setGeometry(0, field, width(), std::max(0, height() - field));
  // The viewport is narrower when the scrollbar takes room, so the final width is read only after
  // the list has its geometry. Rows are placed last, as placeRow() uses this width.
  m_rowsBox->resize(m_list->viewport()->width(), total);
  showRowsInView();
}

void DropdownMenu::placeRow(DropdownMenuItemButton* row) {
  const int i = row->itemIndex();
  const QRect at(0, m_tops[i], m_rowsBox->width(), int(m_route->itemHeights()[i]));
  // Leaves a row that hasn't moved alone, so scrolling doesn't lay it out again.
  if (row->geometry() != at) row->setGeometry(at);
}

void DropdownMenu::showRowsInView() {
  const int from = m_list->verticalScrollBar()->value() - kOverscanPx;
  const int to = m_list->verticalScrollBar()->value() + m_list->viewport()->height() + kOverscanPx;
  const QWidget* focused = QApplication::focusWidget();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    DropdownMenuItemButton* row = m_rows[i];
    const int bottom = m_tops[i] + int(m_route->itemHeights()[i]);
    // The focused row stays a widget, so scrolling never takes the focus away.
    const bool shown = m_listed[i] && ((bottom > from && m_tops[i] < to) || row == focused);
    if (shown) {
      placeRow(row);
      if (row->isHidden()) row->show();
    } else if (!row->isHidden()) {
      row->hide();
    }
  }
}

double DropdownMenu::scrollOffset() const { return m_list->verticalScrollBar()->value(); }

void DropdownMenu::setScrollOffset(double offset) {
  // Rounded to whole pixels; the scrollbar itself holds the value within its range.
  m_list->verticalScrollBar()->setValue(int(std::lround(offset)));
}

void DropdownMenu::animateScrollTo(double offset) {
  m_scrollFrom = scrollOffset();
  m_scrollTo = offset;
  // Replacing the controller destroys one still running, and the new run starts from the current
  // offset, so quick arrow presses continue smoothly from wherever the list is.
  m_scroll = std::make_unique<AnimationController>(AnimationClock::of(this), C::kFocusScrollMs);
  connect(m_scroll.get(), &AnimationController::valueChanged, this, [this](double t) {
    const double eased = Curves::easeInOut().valueForProgress(t);
    setScrollOffset(m_scrollFrom + (m_scrollTo - m_scrollFrom) * eased);
  });
  m_scroll->forward(0.0);
}

void DropdownMenu::applyAnimation(double t, bool closing) {
  // Opening fades the menu in over the first quarter and grows its background over the second;
  // rows follow after the half. Closing uses the last quarter, so as t falls from 1 the menu is
  // gone by 0.75: t = 0.9 gives 0.6. The background keeps its full size until t reaches 0.
  m_fade = closing ? intervalValue(t, 0.75, 1.0) : intervalValue(t, 0.0, 0.25);
  m_growth = closing ? (t > 0 ? 1.0 : 0.0) : intervalValue(t, 0.25, 0.5);
  setWidgetOpacity(this, m_fade);
  for (DropdownMenuItemButton* row : m_rows) row->applyAnimation(t);
}

void DropdownMenu::startSearchPass() {
  // Every start takes a new number, which makes any unfinished pass stale at once.
  const quint64 pass = ++m_startedPass;
  if (m_route->options().searchMatchFn.later) {
    startDetached(runSearchPass(this, pass));
    return;
  }
  // A match that answers at once needs no coroutine per row.
  const DropdownSearchMatch::Now& match = m_route->options().searchMatchFn.now;
  QLineEdit* query = m_route->options().searchController;
  const QString text = query ? query->text() : QString();
  std::vector<bool> visible(m_rows.size(), true);
  // Without a match function every row stays listed.
  if (match)
    for (size_t i = 0; i < m_rows.size(); ++i) visible[i] = match(*m_rows[i]->item(), text);
  showRows(visible, pass);
}

// Static, with a guarded pointer, because the menu can be deleted while a match is awaited. The
// caller passes a live menu, so the reads before the first await need no check.
QCoro::Task<> DropdownMenu::runSearchPass(QPointer<DropdownMenu> menu, quint64 pass) {
  std::vector<bool> visible;
  // A local copy, so the function outlives the menu and its route while a call is suspended.
  const DropdownSearchMatch::Later match = menu->m_route->options().searchMatchFn.later;
  const int count = int(menu->m_rows.size());
  for (int i = 0; i < count; ++i) {
    if (!menu) co_return;
    // The query is read again for every row.
    QLineEdit* query = menu->m_route->options().searchController;
    const QString text = query ? query->text() : QString();
    // A superseded pass still asks about its remaining rows; showRows() discards its result by
    // number.
    visible.push_back(co_await match(*menu->m_rows[i]->item(), text));
  }
  // A pass that ends after the menu went, or after a later pass started, changes nothing.
  if (!menu) co_return;
  menu->showRows(visible, pass);
}

void DropdownMenu::showRows(const std::vector<bool>& visible, quint64 pass) {
  // Flags start out all false, so a first pass that matches nothing looks unchanged. Testing
  // m_shownPass lets that pass emit anyway, and the number is stored before the signal so that
  // listeners find hasRows() true.
  if (pass != m_startedPass) return;
  // A key that keeps the same rows (a trailing blank) moves nothing.
  const bool same = m_shownPass > 0 && visible == m_listed;
  m_shownPass = pass;
  if (same) return;
  m_listed = visible;
  // Laid out again by the route's placement, which shows the rows in view.
  emit rowsChanged();
}

}  // namespace meridale
