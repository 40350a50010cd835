/*
 * Finds live widgets by a JSON query, reports them as JSON and sends them mouse presses and drags.
 * A query runs through findWidgets, and findOne picks one match by index, also for a query nested
 * under "in". Places inside a widget come as fractions, which windowPoint turns into the window
 * coordinates that reaches and the mouse events share. The functions keep no state between calls,
 * so a widget pointer is good only while Qt keeps that widget alive.
 */
#include "host/test_control/widget_query.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include "app/ui/elements/button_accessibility.h"

namespace meridale::test_control {

QString spokenText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name) : widget->accessibleName();
}

// isVisible stays true for a row scrolled out of its list; the empty visible region is what tells
// that case.
bool onScreen(QWidget* widget) { return widget->isVisible() && !widget->visibleRegion().isEmpty(); }

std::string widgetId(QWidget* widget) {
  // The address in hex is unique only among live widgets: once a widget is deleted, a new one may
  // get the same id.
  return QString::number(quintptr(widget), 16).toStdString();
}

bool enabledTarget(QWidget* widget) {
  if (!widget->isEnabled()) return false;
  // A kit button without an action stays an enabled widget.
  if (auto* target = dynamic_cast<KitButtonTarget*>(widget)) return target->hasAction();
  return true;
}

Json describe(QWidget* widget) {
  const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  Json entry{{"class", widget->metaObject()->className()},
             {"name", str(widget->objectName())},
             {"text", str(spokenText(widget))},
             {"rect", {area.x(), area.y(), area.width(), area.height()}},
             {"visible", onScreen(widget)},
             {"enabled", enabledTarget(widget)},
             {"id", widgetId(widget)}};
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) entry["value"] = str(edit->text());
  // A button that can't be checked gets no "checked" key, which keeps it apart from one that is
  // merely unchecked.
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable())
    entry["checked"] = button->isChecked();
  return entry;
}

std::vector<QWidget*> findWidgets(const Json& query) {
  // An absent key sets no filter, while a value that is not a string throws. Filters that are set
  // must all match.
  const QString name = qstr(query.value("name", Json("")));
  const QString text = qstr(query.value("text", Json("")));
  const QString className = qstr(query.value("class", Json("")));
  const std::string id = query.value("id", std::string());
  const bool contains = query.value("contains", false);
  const bool all = query.value("hidden", false);
  std::vector<QWidget*> found;
  // The nested query follows the same rules, with its own "index" and "hidden", and throws if it
  // matches nothing.
  const QWidgetList tops =
      query.contains("in") ? QWidgetList{findOne(query["in"])} : QApplication::topLevelWidgets();
  for (QWidget* top : tops) {
    if (!all && !top->isVisible()) continue;
    QList<QWidget*> widgets{top};
    widgets += top->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
      if (!all && !onScreen(widget)) continue;
      if (!id.empty() && widgetId(widget) != id) continue;
      if (!name.isEmpty() && widget->objectName() != name) continue;
      // inherits also accepts subclasses, so "QAbstractButton" finds a QPushButton.
      if (!className.isEmpty() && !widget->inherits(className.toLatin1().constData())) continue;
      if (!text.isEmpty()) {
        const QString spoken = spokenText(widget);
        if (contains ? !spoken.contains(text) : spoken != text) continue;
      }
      found.push_back(widget);
    }
  }
  return found;
}

QWidget* findOne(const Json& query) {
  const std::vector<QWidget*> found = findWidgets(query);
  // A negative index must be refused before the cast to size_t, which would turn it into a huge
  // number.
  const auto index = query.value("index", 0);
  if (index < 0 || std::size_t(index) >= found.size())
    throw std::runtime_error("no widget matches " + query.dump());
  return found[std::size_t(index)];
}

QPoint windowPoint(QWidget* widget, const Json& at) {
  const double fx = at.is_array() ? at[0].get<double>() : 0.5;
  const double fy = at.is_array() ? at[1].get<double>() : 0.5;
  // Scaling by size minus one keeps 1.0 on the last pixel: at a width of 101, 0.5 gives 50 and 1.0
  // gives 100. Fractions outside 0 to 1 are not clamped and land outside the widget.
  const QPoint local(qRound(fx * (widget->width() - 1)), qRound(fy * (widget->height() - 1)));
  return widget->mapTo(widget->window(), local);
}

QWindow* windowOf(QWidget* widget) {
  QWindow* window = widget->window()->windowHandle();
  if (!window) throw std::runtime_error("the widget has no window");
  return window;
}

bool reaches(QWidget* widget, QPoint point) {
  QWidget* hit = widget->window()->childAt(point);
  // A sibling drawn on top is neither ancestor nor descendant of the widget, so it counts as a
  // cover.
  return hit && (hit == widget || widget->isAncestorOf(hit) || hit->isAncestorOf(widget));
}

bool partlyUncovered(QWidget* widget) {
  const QRect area = widget->rect();
  const int w = area.width(), h = area.height();
  // For a 200 by 100 widget the quarter points are (50, 25), (150, 25), (50, 75) and (150, 75).
  const QPoint points[] = {area.center(),
                           {w / 4, h / 4},
                           {3 * w / 4, h / 4},
                           {w / 4, 3 * h / 4},
                           {3 * w / 4, 3 * h / 4}};
  for (const QPoint& point : points)
    if (reaches(widget, widget->mapTo(widget->window(), point))) return true;
  return false;
}

// As a person scrolls a row out from under whatever covers the end of a list (a card pinned
// over it): a row inside the list's bounds may still lie under such a card.
void scrollIntoView(QWidget* widget, const Json& at) {
  // Only the nearest enclosing scroll area moves; without one, nothing happens.
  for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(parent)) {
      // A 600 pixel viewport asks for 200 pixels above and below, away from the edges where a
      // pinned card lies.
      const int margin = area->viewport()->height() / 3;
      area->ensureWidgetVisible(widget, 50, margin);
      QCoreApplication::processEvents();
      if (!reaches(widget, windowPoint(widget, at))) {
        // ensureVisible takes coordinates of the scrolled content, hence the mapping to
        // area->widget().
        const QPoint centre = widget->mapTo(area->widget(), widget->rect().center());
        area->ensureVisible(centre.x(), centre.y(), 50, margin);
        QCoreApplication::processEvents();
      }
      return;
    }
  }
}

// A person's press on a window of another program's in front makes the window manager activate
// it first; the keys typed after it go there.
static void activateForPress(QWidget* widget) {
  QWidget* top = widget->window();
  // A pop-up menu or tip takes its press as it is, under the window that opened it.
  if (QApplication::activeWindow() == top || QApplication::activePopupWidget() ||
      top->windowType() == Qt::ToolTip || top->windowType() == Qt::Popup)
    return;
  // The wait lasts a second at most and its result is dropped, so the press follows even if
  // activation fails.
  top->activateWindow();
  (void)QTest::qWaitForWindowActive(top, 1000);
}

void clickWidget(QWidget* widget, const Json& at, Qt::MouseButton button) {
  // Scrolling comes first because it moves the widget, and windowPoint must measure where it ends
  // up.
  scrollIntoView(widget, at);
  activateForPress(widget);
  QTest::mouseClick(windowOf(widget), button, {}, windowPoint(widget, at));
}

void dragWidget(QWidget* widget, const Json& fromAt, const Json& toAt, int steps, bool hold) {
  activateForPress(widget);
  QWindow* window = windowOf(widget);
  // Both ends are fixed before the press, so a widget that moves along with the drag doesn't shift
  // its own target.
  const QPoint from = windowPoint(widget, fromAt);
  const QPoint to = windowPoint(widget, toAt);
  // At least one step avoids a division by zero and makes the last move land on the end point.
  steps = std::max(1, steps);
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  for (int i = 1; i <= steps; ++i) {
    QTest::qWait(16);
    // Each point is worked out from the start, so rounding doesn't add up: 100 pixels in 4 steps
    // gives 25, 50, 75 and 100.
    QTest::mouseMove(window, from + (to - from) * i / steps);
  }
  if (!hold) QTest::mouseRelease(window, Qt::LeftButton, {}, to);
}

}  // namespace meridale::test_control
