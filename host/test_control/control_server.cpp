#include "host/test_control/control_server.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "app/main/app_startup.h"
#include "app/routing/router.h"
#include "platform/document_store/embedded_document_store.h"

namespace meridale {
namespace {

using Json = nlohmann::json;

std::string str(const QString& text) { return text.toStdString(); }
QString qstr(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// What a screen reader would read for the widget; a field's text is its value.
QString spokenText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name) : widget->accessibleName();
}

// Shown on the screen: itself and every ancestor visible, and not clipped away to nothing.
bool onScreen(QWidget* widget) { return widget->isVisible() && !widget->visibleRegion().isEmpty(); }

Json describe(QWidget* widget) {
  const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  Json entry{{"class", widget->metaObject()->className()},
             {"name", str(widget->objectName())},
             {"text", str(spokenText(widget))},
             {"rect", {area.x(), area.y(), area.width(), area.height()}},
             {"visible", onScreen(widget)},
             {"enabled", widget->isEnabled()}};
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) entry["value"] = str(edit->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable())
    entry["checked"] = button->isChecked();
  return entry;
}

QWidget* findOne(const Json& query);

// Every widget of the query, in creation order of the top-level windows; with "in" only
// those inside the first widget that query finds.
std::vector<QWidget*> findWidgets(const Json& query) {
  const QString name = qstr(query.value("name", Json("")));
  const QString text = qstr(query.value("text", Json("")));
  const QString className = qstr(query.value("class", Json("")));
  const bool contains = query.value("contains", false);
  const bool all = query.value("hidden", false);
  std::vector<QWidget*> found;
  const QWidgetList tops =
      query.contains("in") ? QWidgetList{findOne(query["in"])} : QApplication::topLevelWidgets();
  for (QWidget* top : tops) {
    if (!all && !top->isVisible()) continue;
    QList<QWidget*> widgets{top};
    widgets += top->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
      if (!all && !onScreen(widget)) continue;
      if (!name.isEmpty() && widget->objectName() != name) continue;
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
  const auto index = query.value("index", 0);
  if (index < 0 || std::size_t(index) >= found.size())
    throw std::runtime_error("no widget matches " + query.dump());
  return found[std::size_t(index)];
}

// A point of the widget, given as fractions of its size, in its window's coordinates.
QPoint windowPoint(QWidget* widget, const Json& at) {
  const double fx = at.is_array() ? at[0].get<double>() : 0.5;
  const double fy = at.is_array() ? at[1].get<double>() : 0.5;
  const QPoint local(qRound(fx * (widget->width() - 1)), qRound(fy * (widget->height() - 1)));
  return widget->mapTo(widget->window(), local);
}

QWindow* windowOf(QWidget* widget) {
  QWindow* window = widget->window()->windowHandle();
  if (!window) throw std::runtime_error("the widget has no window");
  return window;
}

// Whether a press at that point of the widget's window reaches the widget (or a child of it,
// or a parent it lets the press through to) rather than something drawn over it.
bool reaches(QWidget* widget, QPoint point) {
  QWidget* hit = widget->window()->childAt(point);
  return hit && (hit == widget || widget->isAncestorOf(hit) || hit->isAncestorOf(widget));
}

// As a person scrolls a row out from under whatever covers the end of a list (a card pinned
// over it): a row inside the list's bounds may still lie under such a card.
void scrollIntoView(QWidget* widget, const Json& at) {
  for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(parent)) {
      const int margin = area->viewport()->height() / 3;
      area->ensureWidgetVisible(widget, 50, margin);
      QCoreApplication::processEvents();
      if (!reaches(widget, windowPoint(widget, at))) {
        const QPoint centre = widget->mapTo(area->widget(), widget->rect().center());
        area->ensureVisible(centre.x(), centre.y(), 50, margin);
        QCoreApplication::processEvents();
      }
      return;
    }
  }
}

void click(const Json& request) {
  QWidget* widget = findOne(request);
  const Json at = request.value("at", Json());
  scrollIntoView(widget, at);
  QTest::mouseClick(windowOf(widget), Qt::LeftButton, {}, windowPoint(widget, at));
}

// Presses at "from", moves in even steps a frame apart to "to" and lets go there.
void drag(const Json& request) {
  QWidget* widget = findOne(request);
  QWindow* window = windowOf(widget);
  const QPoint from = windowPoint(widget, request.at("from"));
  const QPoint to = windowPoint(widget, request.at("to"));
  const int steps = std::max(1, request.value("steps", 12));
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  for (int i = 1; i <= steps; ++i) {
    QTest::qWait(16);
    QTest::mouseMove(window, from + (to - from) * i / steps);
  }
  if (!request.value("hold", false)) QTest::mouseRelease(window, Qt::LeftButton, {}, to);
}

void release(const Json& request) {
  QWidget* widget = findOne(request);
  QTest::mouseRelease(windowOf(widget), Qt::LeftButton, {},
                      windowPoint(widget, request.value("at", Json())));
}

// The widget the request names, else the one with the keyboard focus.
QWidget* focusTarget(const Json& request) {
  if (request.contains("name") || request.contains("text") || request.contains("class"))
    return findOne(request);
  QWidget* focus = QApplication::focusWidget();
  if (!focus) throw std::runtime_error("no widget has the keyboard focus");
  return focus;
}

void pressKey(const Json& request) {
  static const std::map<std::string, Qt::Key> keys{
      {"Return", Qt::Key_Return},       {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
      {"Backspace", Qt::Key_Backspace}, {"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},
      {"Right", Qt::Key_Right},         {"Left", Qt::Key_Left},     {"A", Qt::Key_A}};
  const auto key = keys.find(request.at("key").get<std::string>());
  if (key == keys.end()) throw std::runtime_error("unknown key " + request.at("key").dump());
  Qt::KeyboardModifiers modifiers;
  if (request.value("control", false)) modifiers |= Qt::ControlModifier;
  QTest::keyClick(focusTarget(request), key->second, modifiers);
}

bool save(const QImage& image, const Json& request) {
  return !image.isNull() && image.save(qstr(request.at("path")), "PNG");
}

QWidget* trayIcon() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys") return widget;
  return nullptr;
}

Json windowState(QWidget& window, const WindowOperations* operations) {
  const QRect frame = window.geometry();
  return {{"visible", window.isVisible()},
          {"rect", {frame.x(), frame.y(), frame.width(), frame.height()}},
          {"trayStyle", operations && operations->hasTrayStyle()}};
}

}  // namespace

ControlServer::ControlServer(AppStartup& startup, QObject* parent)
    : QObject(parent), m_startup(startup) {
  connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::onConnection);
}

bool ControlServer::listen(const QString& path) {
  QLocalServer::removeServer(path);
  if (m_server.listen(path)) return true;
  std::fprintf(stderr, "test control: cannot listen at %s\n", path.toLocal8Bit().constData());
  return false;
}

void ControlServer::onConnection() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer(socket)] {
      while (socket && socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        Json answer;
        try {
          answer = handle(Json::parse(line.toStdString()));
        } catch (const std::exception& error) {
          answer = {{"ok", false}, {"error", error.what()}};
        }
        // A request may run the event loop (a drag, a wait), and the peer may be gone after.
        if (!socket) return;
        socket->write(QByteArray::fromStdString(answer.dump()) + '\n');
        socket->flush();
      }
    });
  }
}

Json ControlServer::handle(const Json& request) {
  const std::string cmd = request.at("cmd").get<std::string>();
  Json answer{{"ok", true}};
  try {
    if (cmd == "find" || cmd == "tree") {
      Json widgets = Json::array();
      for (QWidget* widget : findWidgets(cmd == "tree" ? Json::object() : request))
        widgets.push_back(describe(widget));
      answer["widgets"] = std::move(widgets);
    } else if (cmd == "click") {
      click(request);
    } else if (cmd == "drag") {
      drag(request);
    } else if (cmd == "release") {
      release(request);
    } else if (cmd == "type") {
      QTest::keyClicks(focusTarget(request.value("into", Json::object())),
                       qstr(request.at("text")));
    } else if (cmd == "key") {
      pressKey(request);
    } else if (cmd == "state") {
      Router* router = m_startup.router();
      answer["location"] = router ? str(router->currentLocation()) : "";
      answer["failure"] = m_startup.failure() ? str(*m_startup.failure()) : "";
      answer["window"] = windowState(m_startup.window(), m_startup.windowOperations());
      if (QWidget* focus = QApplication::focusWidget()) answer["focus"] = describe(focus);
    } else if (cmd == "close") {
      // As the window manager's close: the app decides whether that hides or quits.
      m_startup.window().close();
    } else if (cmd == "go") {
      if (!m_startup.router()) throw std::runtime_error("no router yet");
      m_startup.router()->go(qstr(request.at("location")));
    } else if (cmd == "screenshot") {
      answer["ok"] = save(m_startup.window().grab().toImage(), request);
    } else if (cmd == "screen") {
      QScreen* screen = QGuiApplication::primaryScreen();
      answer["ok"] = screen && save(screen->grabWindow(0).toImage(), request);
    } else if (cmd == "cloud") {
      const bool reachable = request.at("reachable").get<bool>();
      if (EmbeddedDocumentStore* embedded = m_startup.embeddedDocumentStore()) {
        embedded->setServerReachable(reachable);
      } else if (DocumentStore* documents = m_startup.documentStore()) {
        // A real server cannot be switched off from here: this device goes offline instead.
        if (reachable)
          documents->enableNetwork();
        else
          documents->disableNetwork();
      } else {
        throw std::runtime_error("no document store yet");
      }
    } else if (cmd == "tray") {
      QWidget* icon = trayIcon();
      answer["present"] = icon != nullptr && icon->isVisible();
      if (icon) answer["icon"] = describe(icon);
      if (icon && request.value("click", false)) {
        // A real panel hands the click to the icon's own window.
        QTest::mouseClick(windowOf(icon), Qt::LeftButton, {}, icon->rect().center());
      }
    } else {
      throw std::runtime_error("unknown command " + cmd);
    }
  } catch (const Json::exception& error) {
    answer = {{"ok", false}, {"error", std::string("bad request: ") + error.what()}};
  } catch (const std::exception& error) {
    answer = {{"ok", false}, {"error", error.what()}};
  }
  return answer;
}

}  // namespace meridale
