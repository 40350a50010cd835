/*
 * Shows the caller's view as a button and runs the life of its menu. A click, Enter or Space leads
 * to handleTap, which copies the current options into a DropdownRoute; the route's closed signal
 * leads to onRouteClosed, which brings focus back, drops the route and then calls the caller. A
 * set m_route means a menu is open, and it blocks a second one. Moves and resizes of the button or
 * its window go through didChangeMetrics, which re-places the menu or closes it when the
 * orientation flips.
 */
#include "app/ui/dropdown/custom_dropdown_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

CustomDropdownButton::CustomDropdownButton(QWidget* buttonChild, Options options, QWidget* parent)
    : QWidget(parent), m_child(buttonChild) {
  installKitButtonAccessibility();
  setObjectName(QStringLiteral("dropdownButton"));
  setAttribute(Qt::WA_Hover);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (m_child) {
    // Lets presses on the child's area reach the button itself, which does all the mouse handling.
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_child);
  }
  setOptions(std::move(options));
}

CustomDropdownButton::~CustomDropdownButton() { removeDropdownRoute(); }

void CustomDropdownButton::setOptions(Options options) {
  // Fetched before the options are overwritten. A replaced field is deleted here only while no
  // menu is active, because an active route was given that pointer.
  QWidget* oldField = m_options.searchField;
  m_options = std::move(options);
  if (oldField && oldField != m_options.searchField && !(m_route && m_route->isActive()))
    oldField->deleteLater();
  // Only a field without a parent is adopted and hidden, so passing the same field again does not
  // pull it out of an open menu.
  if (m_options.searchField && m_options.searchField->parentWidget() == nullptr) {
    m_options.searchField->setParent(this);
    m_options.searchField->hide();
  }
  updateSelectedIndex();
  applyLook();
}

void CustomDropdownButton::updateSelectedIndex() {
  // indexOf gives the first match, or -1 for a value that is not offered, which becomes no
  // selection.
  const qsizetype index = m_options.value ? m_options.items.indexOf(*m_options.value) : -1;
  m_selectedIndex = index >= 0 ? std::optional<int>(int(index)) : std::nullopt;
}

void CustomDropdownButton::applyLook() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  // Disabled exactly without items: no taps, no focus, the plain cursor, muted text.
  setFocusPolicy(enabled() ? Qt::StrongFocus : Qt::NoFocus);
  // Changing the policy does not take away focus the button already has.
  if (!enabled() && hasFocus()) clearFocus();
  setCursor(enabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (m_child) {
    m_child->setFont(m_options.style.font(theme.fontFamily));
    const QColor color = enabled() ? m_options.style.color : theme.disabled;
    if (color.isValid()) {
      QPalette palette = m_child->palette();
      palette.setColor(QPalette::WindowText, color);
      palette.setColor(QPalette::Text, color);
      m_child->setPalette(palette);
    }
  }
  update();
}

QRectF CustomDropdownButton::getRect() const {
  QWidget* layer = window();
  return QRectF(QPointF(mapTo(layer, QPoint(0, 0))), QSizeF(size()));
}

CustomDropdownButton::Orientation CustomDropdownButton::orientation() const {
  // A square window counts as portrait, since landscape needs a width strictly above the height.
  const QSize size = window()->size();
  return size.width() > size.height() ? Orientation::landscape : Orientation::portrait;
}

void CustomDropdownButton::handleTap() {
  if (!enabled() || m_route) return;
  DropdownRouteOptions route;
  for (const QString& value : m_options.items) {
    CustomDropdownMenuItem* item = m_options.itemBuilder ? m_options.itemBuilder(value) : nullptr;
    // A missing builder or a null row falls back to a plain one, so rows and items keep the same
    // positions and m_selectedIndex points at the right row.
    route.items.push_back(item ? item : new CustomDropdownMenuItem(value, nullptr));
  }
  m_buttonRect = getRect();
  route.buttonRect = *m_buttonRect;
  // Index 0 stands in when nothing is selected; hasNoSelection tells that case from a selected
  // first row.
  route.selectedIndex = m_selectedIndex.value_or(0);
  route.hasNoSelection = !m_selectedIndex.has_value();
  route.selectedItemColor = m_options.selectedItemColor;
  route.selectedItemTextColor = m_options.selectedItemTextColor;
  route.style = m_options.style;
  route.menuDecoration = m_options.menuDecoration;
  route.direction = m_options.direction;
  route.reading = layoutDirection();
  route.searchController = m_options.searchController;
  route.searchField = m_options.searchField;
  route.searchMatchFn = m_options.searchMatchFn;
  const LocalizationScope* scope = LocalizationScope::find(this);
  route.barrierLabel = scope ? scope->toolkit().modalBarrierDismissLabel() : QString();
  // The orientation at opening is the baseline against which didChangeMetrics detects a turn.
  if (!m_lastOrientation) m_lastOrientation = orientation();
  setFocus(Qt::OtherFocusReason);
  m_route = new DropdownRoute(std::move(route), this);
  connect(m_route, &DropdownRoute::closed, this,
          [this](const std::optional<QString>& value) { onRouteClosed(value); });
  if (m_options.onMenuOpenChanged) m_options.onMenuOpenChanged(true);
}

void CustomDropdownButton::onRouteClosed(const std::optional<QString>& value) {
  // The menu had the keys: they come back here, not to whatever follows in the page.
  QWidget* focus = QApplication::focusWidget();
  // Focus is taken back only if it is nowhere or still in the menu; a widget elsewhere that has
  // gained it keeps it. This must run before removeDropdownRoute, which clears m_route.
  if (m_route && focusPolicy() != Qt::NoFocus && isVisible() &&
      (!focus || focus == m_route || m_route->isAncestorOf(focus)))
    setFocus(Qt::PopupFocusReason);
  removeDropdownRoute();
  // The route is already gone, so a callback may open the menu again. The closing is reported
  // before the choice, and a dismissal without a value reports no choice.
  if (m_options.onMenuOpenChanged) m_options.onMenuOpenChanged(false);
  if (value && m_options.onChanged) m_options.onChanged(value);
}

void CustomDropdownButton::removeDropdownRoute() {
  DropdownRoute* route = m_route;
  // Cleared before remove() is called, so code that runs during the removal already sees a closed
  // button.
  m_route = nullptr;
  m_lastOrientation.reset();
  if (route && route->isActive()) route->remove();
}

void CustomDropdownButton::didChangeMetrics() {
  if (m_route) {
    // Turning the window to portrait or back closes the menu without a result.
    const Orientation now = orientation();
    if (m_lastOrientation && now != *m_lastOrientation) {
      removeDropdownRoute();
      return;
    }
    m_lastOrientation = now;
  }
  // Unset until the first opening, so a button that was never opened skips the tracking.
  if (!m_buttonRect) return;
  // Any change of the rectangle re-places an open menu, a horizontal move too.
  const QRectF rect = getRect();
  if (rect == *m_buttonRect) return;
  m_buttonRect = rect;
  if (m_route) m_route->setButtonRect(rect);
}

void CustomDropdownButton::paintEvent(QPaintEvent*) {
  if (!enabled()) return;
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const bool focusShown =
      hasFocus() && FocusVisibility::instance().mode() == FocusVisibility::Mode::traditional;
  // The first state that applies wins: pressed, then focus, then hover. With none of them the
  // colour stays invalid and nothing is painted.
  QColor color;
  if (m_pressed)
    color = theme.splash;
  else if (focusShown)
    color = m_options.inkDecoration.color.alpha() ? m_options.inkDecoration.color : theme.focus;
  else if (m_hovered)
    color = theme.hover;
  if (!color.isValid()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Decoration highlight;
  highlight.color = color;
  highlight.radii = m_options.inkDecoration.radii;
  highlight.paint(painter, QRectF(rect()));
}

void CustomDropdownButton::mousePressEvent(QMouseEvent* event) {
  if (!enabled() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_pressed = true;
  update();
}

void CustomDropdownButton::mouseReleaseEvent(QMouseEvent* event) {
  // Only a press that began here counts. The pressed state ends in any case, but a release outside
  // the rectangle opens nothing.
  if (!m_pressed) return QWidget::mouseReleaseEvent(event);
  m_pressed = false;
  update();
  if (rect().contains(event->position().toPoint())) handleTap();
}

void CustomDropdownButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (enabled() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    handleTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CustomDropdownButton::focusInEvent(QFocusEvent*) { update(); }
void CustomDropdownButton::focusOutEvent(QFocusEvent*) { update(); }

void CustomDropdownButton::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void CustomDropdownButton::leaveEvent(QEvent*) {
  m_hovered = false;
  m_pressed = false;
  update();
}

void CustomDropdownButton::moveEvent(QMoveEvent*) { didChangeMetrics(); }
void CustomDropdownButton::resizeEvent(QResizeEvent*) { didChangeMetrics(); }

void CustomDropdownButton::showEvent(QShowEvent*) {
  // The window is looked up on showing because the button may be built before it is placed in one;
  // if it was moved to another window, the filter moves along.
  if (m_window == window()) return;
  if (m_window) m_window->removeEventFilter(this);
  m_window = window();
  m_window->installEventFilter(this);
}

bool CustomDropdownButton::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the event before the window handles it, so a direct call would still read the
  // old rectangle. The queued call is dropped if the button is destroyed first.
  if (watched == m_window && event->type() == QEvent::Resize) {
    // After the window's layout has placed the button at its new size.
    QMetaObject::invokeMethod(
        this, [this] { didChangeMetrics(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace meridale
