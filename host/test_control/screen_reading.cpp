#include "host/test_control/screen_reading.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/entity_card/entity_card_header.h"
#include "app/ui/entity_card/header_labels.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sky/sky.h"
#include "app/ui/system_title/system_title.h"
#include "host/test_control/widget_query.h"
#include "tests/support/accessibility_audit.h"

namespace meridale::test_control {
namespace {

// The widgets of every visible window the app shows: its main window and its pop-ups.
QList<QWidget*> shownWidgets() {
  QList<QWidget*> widgets;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || QByteArray(top->metaObject()->className()) == "QSystemTrayIconSys")
      continue;
    widgets << top;
    for (QWidget* child : top->findChildren<QWidget*>())
      if (onScreen(child)) widgets << child;
  }
  return widgets;
}

Json rectIn(QWidget& window, QWidget* widget, QRect local) {
  const QPoint origin = widget->mapTo(widget->window(), local.topLeft()) +
                        (widget->window()->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()));
  return {origin.x(), origin.y(), local.width(), local.height()};
}

Json rectIn(QWidget& window, QWidget* widget) { return rectIn(window, widget, widget->rect()); }

// What a press on the widget would do, or "" when it takes no input of its own.
std::string kindOf(QWidget* widget) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->isReadOnly() ? "" : "field";
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) return edit->isReadOnly() ? "" : "field";
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->isReadOnly() ? "" : "field";
  if (qobject_cast<QAbstractSlider*>(widget) || widget->inherits("meridale::SunlightSlider"))
    return "slider";
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    return button->isCheckable() ? "switch" : "button";
  if (auto* header = qobject_cast<EntityCardHeader*>(widget))
    return header->tappable() ? "tap" : "";
  if (widget->inherits("meridale::LocationTile")) return "tap";
  if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor)
    return "tap";
  return "";
}

// Faded by an opacity effect on itself or an ancestor: in a fade, or drawn as a hint.
bool faded(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        effect && effect->isEnabled() && effect->opacity() < 0.99)
      return true;
  return false;
}

bool insideScrollArea(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
    if (qobject_cast<QAbstractScrollArea*>(w)) return true;
  return false;
}

// The area of the widget its ancestors leave on the window.
QRect shownArea(QWidget* widget) {
  QRect shown = widget->rect();
  for (QWidget* w = widget; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
    const QRect parentArea = w->parentWidget()->rect();
    shown &= QRect(widget->mapFrom(w->parentWidget(), parentArea.topLeft()), parentArea.size());
  }
  return shown;
}

// Drawn over a sky, whose colours follow the hour it shows: inside one, or above a sky that
// lies under it among the children of one of its ancestors.
bool overSky(const QWidget* widget) {
  const QPoint centre = widget->mapTo(widget->window(), widget->rect().center());
  const QWidget* below = widget;
  for (const QWidget* above = widget->parentWidget(); above;
       below = above, above = above->parentWidget()) {
    if (qobject_cast<const Sky*>(above)) return true;
    for (const QObject* child : above->children()) {
      if (child == below) break;
      const auto* sky = qobject_cast<const Sky*>(child);
      if (sky && sky->isVisible() && sky->rect().contains(sky->mapFrom(widget->window(), centre)))
        return true;
    }
  }
  return false;
}

Json textEntry(QWidget& window, QWidget* widget, const QString& text, const QFont& font, QRect box,
               bool fits, bool elides) {
  const QFontInfo info(font);
  const QRect shown = shownArea(widget);
  // Cut by an ancestor that is no scrolling list: a label half outside its page.
  const bool cut = !insideScrollArea(widget) && shown != widget->rect() && !shown.isEmpty();
  // Under something drawn over it (a card pinned over a list, a sheet): not what is read.
  const QRect visible = box & shown;
  const bool covered =
      !visible.isEmpty() && !reaches(widget, widget->mapTo(widget->window(), visible.center()));
  return {{"text", str(text)},
          {"class", widget->metaObject()->className()},
          {"name", str(widget->objectName())},
          {"rect", rectIn(window, widget, box & shown)},
          {"pixelSize", info.pixelSize()},
          {"bold", info.bold()},
          {"fits", fits && !cut},
          {"cut", cut},
          {"elides", elides},
          {"enabled", widget->isEnabled()},
          {"faded", faded(widget)},
          {"covered", covered},
          {"overSky", overSky(widget)},
          {"id", widgetId(widget)}};
}

}  // namespace

Json actionableControls(QWidget& window) {
  Json controls = Json::array();
  for (QWidget* widget : shownWidgets()) {
    const std::string kind = kindOf(widget);
    if (kind.empty() || !enabledTarget(widget)) continue;
    if (!reaches(widget, widget->mapTo(widget->window(), widget->rect().center()))) continue;
    Json entry = describe(widget);
    entry["kind"] = kind;
    entry["wrect"] = rectIn(window, widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
      entry["tooltip"] = str(button->toolTip());
    controls.push_back(std::move(entry));
  }
  return controls;
}

namespace {

// Whether Tab's visits reach the control: itself, the widget it hands its focus to, or one
// inside it (a field inside a box the press lands on).
bool tabbed(QWidget* control, const QList<QWidget*>& cycle) {
  for (QWidget* visited : cycle)
    if (visited == control || visited == control->focusProxy() || control->isAncestorOf(visited))
      return true;
  return false;
}

bool isListItem(QWidget* widget) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
  return node && node->role() == QAccessible::ListItem;
}

// A list is one Tab stop: Tab lands on one of its items, the arrow keys reach the others.
bool inTabbedList(QWidget* control, const QList<QWidget*>& cycle) {
  if (!control->parentWidget() || !isListItem(control)) return false;
  for (QWidget* visited : cycle)
    if (visited->parentWidget() == control->parentWidget() && isListItem(visited)) return true;
  return false;
}

// What a reader announces as the value of a slider: AT-SPI reads it through the value
// interface alone.
QString spokenValue(QAccessibleInterface* node) {
  QAccessibleValueInterface* value = node ? node->valueInterface() : nullptr;
  if (!value || !value->currentValue().isValid()) return {};
  const QString text = node->text(QAccessible::Value).trimmed();
  return text.isEmpty() ? value->currentValue().toString() : text;
}

// A control Tab stops at, read while it has the focus: its name and whether it shows on the
// page then (not hidden, not clipped away, not under a layer drawn over it).
Json tabStop(QWidget* stop) {
  Json entry = describe(stop);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(stop);
  entry["spoken"] = str(node ? node->text(QAccessible::Name).trimmed() : QString());
  entry["shown"] = onScreen(stop) && partlyUncovered(stop);
  return entry;
}

// The layer over the page that holds the focus (a sheet, a pop-over, the location search):
// Tab stays inside it while it is open, so what lies behind is judged without it.
QWidget* focusedLayer() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (w->inherits("meridale::ModalEntry") || w->inherits("meridale::DropdownRoute") ||
        w->inherits("meridale::AnchoredOverlayEntry") ||
        w->inherits("meridale::LocationSearchView"))
      return w;
  return nullptr;
}

}  // namespace

Json keyboardReach(QWidget& window) {
  // As an assistive client would: Qt builds its accessible objects only then.
  if (!QAccessible::isActive()) QAccessible::setActive(true);
  Json controls = actionableControls(window);
  QWidget* active = QApplication::activeWindow();
  if (!active) active = &window;
  // Tab scrolls a list to each control it visits; the screen stays as it was read.
  QList<std::pair<QPointer<QScrollBar>, int>> scrolls;
  for (QScrollBar* bar : active->findChildren<QScrollBar*>()) scrolls.append({bar, bar->value()});
  Json stops = Json::array();
  const QList<QWidget*> cycle =
      test::tabCycle(active, 300, [&](QWidget* stop) { stops.push_back(tabStop(stop)); });
  for (auto& [bar, value] : scrolls)
    if (bar) bar->setValue(value);
  QHash<QString, QWidget*> byId;
  for (QWidget* shown : shownWidgets()) byId.insert(QString::fromStdString(widgetId(shown)), shown);
  QWidget* layer = focusedLayer();
  // What a reader walking the window's tree finds while a layer is open over the page.
  QSet<QWidget*> read;
  if (layer)
    for (const test::AccessibleControl& object : test::interactiveObjects(layer->window()))
      read.insert(object.widget);
  for (Json& control : controls) {
    QWidget* widget = byId.value(qstr(control["id"]));
    // A scroll bar follows the focus through its list, and readers announce it by its role.
    if (!widget || qobject_cast<QScrollBar*>(widget)) continue;
    if (layer && layer != widget && !layer->isAncestorOf(widget)) {
      // The window's menu bar stays in use over every layer.
      control["readBehindLayer"] = read.contains(widget) && !qobject_cast<QMenuBar*>(widget);
      continue;
    }
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    QString spoken = node ? node->text(QAccessible::Name).trimmed() : QString();
    // A tap area that hands the keys to a control inside it is read as that control.
    for (QWidget* visited : cycle)
      if (spoken.isEmpty() && widget->isAncestorOf(visited))
        if (QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(visited))
          spoken = inner->text(QAccessible::Name).trimmed();
    control["spoken"] = str(spoken);
    if (control["kind"] == "slider") control["spokenValue"] = str(spokenValue(node));
    const QWidget* top = widget->window();
    if (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) continue;
    control["tabbed"] = top == active && (tabbed(widget, cycle) || inTabbedList(widget, cycle));
  }
  return {{"controls", std::move(controls)}, {"stops", std::move(stops)}};
}

Json shownTexts(QWidget& window) {
  Json texts = Json::array();
  for (QWidget* widget : shownWidgets()) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      const QString text = label->text();
      if (text.trimmed().isEmpty() || label->textFormat() == Qt::RichText ||
          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        continue;
      const QRect box = label->contentsRect();
      const QFontMetrics metrics(label->font());
      bool fits;
      if (label->wordWrap()) {
        fits = label->heightForWidth(label->width()) <= label->height() + 1;
      } else {
        int widest = 0;
        for (const QString& line : text.split('\n'))
          widest = std::max(widest, metrics.horizontalAdvance(line));
        fits = widest <= box.width() + 1;
      }
      texts.push_back(
          textEntry(window, label, text, label->font(), box, fits, text.contains(QChar(0x2026))));
    } else if (auto* elided = qobject_cast<entity_card::ElidedLabel*>(widget)) {
      if (elided->text().trimmed().isEmpty()) continue;
      texts.push_back(textEntry(window, elided, elided->text(), elided->textFont(), elided->rect(),
                                true, true));
    } else if (auto* strip = qobject_cast<TitleStrip*>(widget)) {
      const QFontMetrics metrics(strip->nameFont());
      const QRect box = strip->nameRect();
      // Only the name's own width: the rest of the strip is empty.
      const int width = metrics.horizontalAdvance(strip->name());
      const QRect ink(box.center().x() - width / 2, box.top(), width, box.height());
      texts.push_back(textEntry(window, strip, strip->name(), strip->nameFont(), ink,
                                width <= box.width() + 1, false));
    }
  }
  return texts;
}

Json pageState(QWidget& window) {
  Json layers = Json::array();
  Json backs = Json::array();
  CustomScaffold* top = nullptr;
  int scaffolds = 0;
  for (QWidget* widget : shownWidgets()) {
    if (widget->inherits("meridale::ModalEntry") || widget->inherits("meridale::DropdownRoute") ||
        widget->inherits("meridale::AnchoredOverlayEntry") ||
        widget->inherits("meridale::LocationSearchView") ||
        widget->inherits("meridale::SignPostOverlay") || qobject_cast<QMenu*>(widget) ||
        // A drop-down list's own window, open over the page.
        widget->inherits("QComboBoxPrivateContainer"))
      layers.push_back(widget->metaObject()->className());
    // A back control: a button with the back arrow that a press reaches.
    if (auto* icon = qobject_cast<KitIcon*>(widget);
        icon && (icon->glyph() == "arrow_back" || icon->glyph() == "arrow_forward")) {
      QWidget* button = icon->parentWidget();
      while (button && !qobject_cast<QAbstractButton*>(button)) button = button->parentWidget();
      if (button && enabledTarget(button) &&
          reaches(button, button->mapTo(button->window(), button->rect().center()))) {
        Json entry = describe(button);
        entry["wrect"] = rectIn(window, button);
        entry["iconRect"] = rectIn(window, icon);
        backs.push_back(std::move(entry));
      }
    }
    if (auto* scaffold = qobject_cast<CustomScaffold*>(widget)) {
      ++scaffolds;
      top = scaffold;  // later in creation order is pushed later
    }
  }
  Json state{{"title", str(window.windowTitle())},
             {"rightToLeft", QApplication::layoutDirection() == Qt::RightToLeft},
             {"layers", std::move(layers)},
             {"backs", std::move(backs)},
             {"scaffolds", scaffolds},
             {"size", {window.width(), window.height()}}};
  if (top && scaffolds == 1) state["pageTitle"] = str(windowTitleText(top->options().systemTitle));
  state["activeWindow"] = QApplication::activeWindow() != nullptr;
  if (QWidget* focus = QApplication::focusWidget()) {
    Json entry = describe(focus);
    entry["wrect"] = rectIn(window, focus);
    // Hidden, scrolled away or under a layer drawn over it (a sheet's barrier): not on the page
    // that shows. A page that holds the focus itself is covered by its own children.
    entry["reached"] = focus->isVisible() && partlyUncovered(focus);
    state["focus"] = std::move(entry);
  }
  return state;
}

}  // namespace meridale::test_control
