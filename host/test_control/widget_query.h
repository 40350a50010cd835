#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <vector>

namespace meridale::test_control {

using Json = nlohmann::json;

inline std::string str(const QString& text) { return text.toStdString(); }
inline QString qstr(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

/// What a screen reader would read for the widget; a field's text is its value.
QString spokenText(QWidget* widget);

/// Shown on the screen: itself and every ancestor visible, and not clipped away to nothing.
bool onScreen(QWidget* widget);

/// Class, name, text, global rect, visibility and state of the widget.
/// Whether the widget takes input: enabled, and for a kit button, with an action.
bool enabledTarget(QWidget* widget);
Json describe(QWidget* widget);

/// Every widget of the query ({"name"|"text"|"class", "contains", "hidden", "in", "id"}), in
/// creation order of the top-level windows.
std::vector<QWidget*> findWidgets(const Json& query);

/// The query's widget at "index" (0 by default); throws when there is none.
QWidget* findOne(const Json& query);

/// A stable handle of a live widget for one screen: its address.
std::string widgetId(QWidget* widget);

/// A point of the widget, given as fractions of its size, in its window's coordinates.
QPoint windowPoint(QWidget* widget, const Json& at);

/// The widget's native window; throws when it has none.
QWindow* windowOf(QWidget* widget);

/// Whether a press at that point of the widget's window reaches the widget (or a child of it,
/// or a parent it lets the press through to) rather than something drawn over it.
bool reaches(QWidget* widget, QPoint point);

/// Whether some of the widget shows, not covered by what lies over it: a press reaches it at
/// its centre or at the centre of one of its quarters (a card's title lies over the middle of
/// its slider, which shows beneath and round it).
bool partlyUncovered(QWidget* widget);

/// Scrolls the widget's scroll area until the point "at" of it is not covered.
void scrollIntoView(QWidget* widget, const Json& at);

/// A left click at "at" of the widget, as a person's click arrives.
void clickWidget(QWidget* widget, const Json& at, Qt::MouseButton button = Qt::LeftButton);

/// Presses at "from", moves in even steps a frame apart to "to" and, unless `hold`, lets go.
void dragWidget(QWidget* widget, const Json& from, const Json& to, int steps, bool hold);

}  // namespace meridale::test_control
