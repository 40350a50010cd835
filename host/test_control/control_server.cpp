/*
 * Takes JSON requests off a local socket and carries them out on the live widgets of the running
 * app. Each complete line goes through onConnection to handle, which picks a branch by its "cmd"
 * and lets the helpers above it find a widget, send input or read state. Helpers report failure by
 * throwing, and the exception's text becomes the "error" of the answer. Requests act on the app's
 * real focus, active window and clipboard, so the order in which they are sent matters. The
 * AppStartup is asked anew for router, window and stores, since some of them may not exist yet.
 */
#include "host/test_control/control_server.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLocalSocket>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "app/main/app_startup.h"
#include "app/routing/router.h"
#include "host/test_control/screen_reading.h"
#include "host/test_control/widget_query.h"
#include "platform/document_store/embedded_document_store.h"

namespace meridale {
namespace {

using namespace test_control;

// Any string other than "right" in "button" gives a left click.
void click(const Json& request) {
  const bool right = request.value("button", std::string("left")) == "right";
  clickWidget(findOne(request), request.value("at", Json()),
              right ? Qt::RightButton : Qt::LeftButton);
}

// As another program copying a picture: the clipboard offers a PNG of one colour, and
// nothing else.
void putPictureOnClipboard(const Json& request) {
  const QColor colour(qstr(request.at("colour")));
  if (!colour.isValid()) throw std::runtime_error("bad colour " + request.at("colour").dump());
  const int side = request.value("size", 64);
  // A size of 0 or less makes a null image, which cannot be saved, so the request ends in the
  // encode error below.
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("cannot encode the picture");
  // The clipboard takes ownership of the mime data in setMimeData, so it is not deleted here.
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  QGuiApplication::clipboard()->setMimeData(data);
}

void drag(const Json& request) {
  dragWidget(findOne(request), request.at("from"), request.at("to"), request.value("steps", 12),
             request.value("hold", false));
}

// Sends the button's release alone, with no press or move before it.
void release(const Json& request) {
  QWidget* widget = findOne(request);
  QTest::mouseRelease(windowOf(widget), Qt::LeftButton, {},
                      windowPoint(widget, request.value("at", Json())));
}

// The widget the request names, else the one with the keyboard focus.
QWidget* focusTarget(const Json& request) {
  // Must test for the same keys as pressKey does, as both decide from them whether the request
  // names a widget.
  if (request.contains("name") || request.contains("text") || request.contains("class") ||
      request.contains("id"))
    return findOne(request);
  QWidget* focus = QApplication::focusWidget();
  if (!focus) focus = QApplication::activeWindow();
  if (!focus) throw std::runtime_error("no widget has the keyboard focus");
  return focus;
}

Qt::Key keyOf(const Json& request) {
  // Names match exactly, case included: "Return" is found, "return" is not.
  static const std::map<std::string, Qt::Key> keys{
      {"Return", Qt::Key_Return},       {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
      {"Backspace", Qt::Key_Backspace}, {"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},
      {"Right", Qt::Key_Right},         {"Left", Qt::Key_Left},     {"A", Qt::Key_A},
      {"Space", Qt::Key_Space},         {"Comma", Qt::Key_Comma},   {"Backtab", Qt::Key_Backtab},
      {"Delete", Qt::Key_Delete},       {"Menu", Qt::Key_Menu},     {"F10", Qt::Key_F10},
      {"Home", Qt::Key_Home},           {"End", Qt::Key_End}};
  // A missing or non-string "key" throws a Json exception, reported as a bad request; a string
  // outside the table gives the "unknown key" error.
  const auto key = keys.find(request.at("key").get<std::string>());
  if (key == keys.end()) throw std::runtime_error("unknown key " + request.at("key").dump());
  return key->second;
}

Qt::KeyboardModifiers modifiersOf(const Json& request) {
  Qt::KeyboardModifiers modifiers;
  if (request.value("control", false)) modifiers |= Qt::ControlModifier;
  if (request.value("alt", false)) modifiers |= Qt::AltModifier;
  if (request.value("shift", false)) modifiers |= Qt::ShiftModifier;
  return modifiers;
}

// A key as a person's arrives: at the native window that has the keyboard (an open pop-up's,
// else the shown main window), which hands it to whatever it holds as its focus; nothing here
// picks a widget or activates a window for it.
void pressAsPerson(const Json& request, QWidget& mainWindow) {
  // Tried in order: pop-up, main window, focus window. windowHandle is null for a widget without a
  // native window of its own, so each step tests the result of the one before.
  QWindow* window = nullptr;
  if (QWidget* popup = QApplication::activePopupWidget()) window = popup->windowHandle();
  if (!window && mainWindow.isVisible()) window = mainWindow.windowHandle();
  if (!window) window = QGuiApplication::focusWindow();
  if (!window) throw std::runtime_error("no window takes the keys");
  // Here "text" is what to type, while in pressKey it helps to name a widget. It wins over "key",
  // and the modifiers are not read with it.
  if (request.contains("text")) {
    for (const QChar c : qstr(request.at("text")))
      QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    return;
  }
  QTest::keyClick(window, keyOf(request), modifiersOf(request));
}

void pressKey(const Json& request, QWidget& mainWindow) {
  // Key and modifiers are read first, so a bad request fails before any window is activated.
  const Qt::Key key = keyOf(request);
  const Qt::KeyboardModifiers modifiers = modifiersOf(request);
  // Keys go to the active window; with no window manager nobody activated it yet.
  if (!QApplication::activeWindow()) {
    // Activation arrives through the event loop, hence the wait of up to two seconds. Its result
    // is ignored because the main window is the last resort for the target below.
    mainWindow.activateWindow();
    (void)QTest::qWaitForWindowActive(&mainWindow, 2000);
  }
  // With nothing focused the key goes to the active window, as a person's key would.
  QWidget* target = request.contains("name") || request.contains("text") ||
                            request.contains("class") || request.contains("id") ||
                            QApplication::focusWidget()
                        ? focusTarget(request)
                        : QApplication::activeWindow();
  if (!target) target = &mainWindow;
  QTest::keyClick(target, key, modifiers);
}

// Keys for the letters a US keyboard has; any other letter (Arabic, an accent) arrives as the
// text of a key press, as an input method hands it over.
void typeText(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    // For example "a" (97) is clicked as a key, while "é" (233) goes out as text with an unknown
    // key.
    if (c.unicode() < 128)
      QTest::keyClick(target, char(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

bool save(const QImage& image, const Json& request) {
  // Writes PNG whatever extension the path has.
  return !image.isNull() && image.save(qstr(request.at("path")), "PNG");
}

QWidget* trayIcon() {
  // The tray icon's widget is a class private to Qt, so it can only be recognised by its class
  // name.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys") return widget;
  return nullptr;
}

Json windowState(QWidget& window, const WindowOperations* operations) {
  // Position and size of the window's content, without the frame a window manager draws around it.
  const QRect frame = window.geometry();
  return {{"visible", window.isVisible()},
          {"title", str(window.windowTitle())},
          {"rect", {frame.x(), frame.y(), frame.width(), frame.height()}},
          {"trayStyle", operations && operations->hasTrayStyle()}};
}

}  // namespace

// The startup is held by reference and must outlive this object. Nothing is accepted until listen
// is called.
ControlServer::ControlServer(AppStartup& startup, QObject* parent)
    : QObject(parent), m_startup(startup) {
  connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::onConnection);
}

bool ControlServer::listen(const QString& path) {
  // A socket file left by a killed process would make listen fail with the address in use.
  QLocalServer::removeServer(path);
  if (m_server.listen(path)) return true;
  std::fprintf(stderr, "test control: cannot listen at %s\n", path.toLocal8Bit().constData());
  return false;
}

void ControlServer::onConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer(socket)] {
      // A line still without its break stays in the socket's buffer until the rest arrives;
      // several lines that came together are answered in order.
      while (socket && socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        Json answer;
        // Catches what handle does not answer itself: a line that is not JSON, or a request whose
        // "cmd" is missing or no string.
        try {
          answer = handle(Json::parse(line.toStdString()));
        } catch (const std::exception& error) {
          answer = {{"ok", false}, {"error", error.what()}};
        }
        // A request may run the event loop (a drag, a wait), and the peer may be gone after.
        if (!socket) return;
        // dump without an indent escapes line breaks inside strings, so the answer stays on one
        // line.
        socket->write(QByteArray::fromStdString(answer.dump()) + '\n');
        socket->flush();
      }
    });
  }
}

Json ControlServer::handle(const Json& request) {
  const std::string cmd = request.at("cmd").get<std::string>();
  // Branches add to a success answer; an exception replaces it whole, so no half-filled fields are
  // sent with an error.
  Json answer{{"ok", true}};
  try {
    if (cmd == "find" || cmd == "tree") {
      Json widgets = Json::array();
      for (QWidget* widget : findWidgets(cmd == "tree" ? Json::object() : request))
        widgets.push_back(describe(widget));
      answer["widgets"] = std::move(widgets);
    } else if (cmd == "at") {
      // The widget under a point of the screen, as the mouse would find it.
      const Json& point = request.at("point");
      // Takes global screen coordinates. Where no widget of the app lies, "widget" is null and
      // "parents" is empty.
      QWidget* widget = QApplication::widgetAt(point[0].get<int>(), point[1].get<int>());
      answer["widget"] = widget ? describe(widget) : Json();
      Json parents = Json::array();
      for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
        parents.push_back(p->metaObject()->className());
      answer["parents"] = std::move(parents);
    } else if (cmd == "controls") {
      answer["controls"] = actionableControls(m_startup.window());
    } else if (cmd == "keyboardReach") {
      // Merges the "controls" and "stops" keys into the answer beside "ok".
      answer.update(keyboardReach(m_startup.window()));
    } else if (cmd == "texts") {
      answer["texts"] = shownTexts(m_startup.window());
    } else if (cmd == "page") {
      answer["page"] = pageState(m_startup.window());
    } else if (cmd == "click") {
      click(request);
    } else if (cmd == "clipboard") {
      putPictureOnClipboard(request);
    } else if (cmd == "drag") {
      drag(request);
    } else if (cmd == "release") {
      release(request);
    } else if (cmd == "type") {
      // The widget is named inside "into", because "text" at the top level is what to type.
      // Without "into" the empty object leads focusTarget to the focused widget.
      typeText(focusTarget(request.value("into", Json::object())), qstr(request.at("text")));
    } else if (cmd == "key") {
      pressKey(request, m_startup.window());
    } else if (cmd == "press") {
      pressAsPerson(request, m_startup.window());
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
      // Renders the main window's own widgets, so a pop-up in a window of its own is not in the
      // picture. A failed save gives "ok" false without an "error".
      answer["ok"] = save(m_startup.window().grab().toImage(), request);
    } else if (cmd == "screen") {
      QScreen* screen = QGuiApplication::primaryScreen();
      answer["ok"] = screen && save(screen->grabWindow(0).toImage(), request);
    } else if (cmd == "cloud") {
      // Read before a store is chosen, so a request without it changes nothing.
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
      // A hidden icon is still described below, with "present" false.
      answer["present"] = icon != nullptr && icon->isVisible();
      if (icon) answer["icon"] = describe(icon);
      // Asking for a click when there is no icon is no error; the caller learns it from "present".
      if (icon && request.value("click", false)) {
        // A real panel hands the click to the icon's own window.
        QTest::mouseClick(windowOf(icon), Qt::LeftButton, {}, icon->rect().center());
      }
    } else {
      throw std::runtime_error("unknown command " + cmd);
    }
  } catch (const Json::exception& error) {
    // Json::exception derives from std::exception, so it has to be caught first to get its "bad
    // request" prefix.
    answer = {{"ok", false}, {"error", std::string("bad request: ") + error.what()}};
  } catch (const std::exception& error) {
    answer = {{"ok", false}, {"error", error.what()}};
  }
  return answer;
}

}  // namespace meridale
