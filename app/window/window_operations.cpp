/*
 * Drives the app's one window: reads its saved geometry, stores the tray placement, shows and
 * hides it, and switches between the regular and tray styles. Settings come through settings(),
 * and callers fall back to defaults or do nothing while the box is closed. Moves to given bounds
 * end in setBounds, and style changes in applyFlags, which recreates the native window and so has
 * to carry visibility, position and focus across. Failed calls to the host are logged, not passed
 * on to the caller.
 */
#include "app/window/window_operations.h"

#include <QCoreApplication>
#include <QScreen>
#include <QVariantAnimation>
#include <QWindow>
#include <cstdio>

#include "app/window/window_constants.h"
#include "packages/channels/method_channel.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/box_store/box_store.h"

namespace meridale {

namespace {

void printLine(const char* line) { debugPrint(line); }

// Without a host (tests, tools) there is no one to ask and nothing to fail.
QCoro::Task<QVariant> callHost(MethodChannel* channel, QString method, QVariant arguments) {
  if (!channel) co_return QVariant();
  co_return co_await channel->invokeMethod(std::move(method), std::move(arguments));
}

}  // namespace

WindowOperations::WindowOperations(QWidget& window, BoxStore& boxes, const ScreenInfo& screens,
                                   Options options)
    : m_window(&window), m_boxes(&boxes), m_helper(screens), m_options(options) {}

// Looked up on every call, so a box opened or closed in the meantime is noticed.
std::optional<SettingsBox> WindowOperations::settings() const {
  if (!m_boxes->isBoxOpen(SettingsBox::kBoxName)) return std::nullopt;
  return SettingsBox(m_boxes->box(SettingsBox::kBoxName));
}

QSizeF WindowOperations::getSavedWindowSize() const {
  const auto box = settings();
  if (!box) return defaultWindowSize;
  // The sides default separately: a stored width of 500 without a height gives 500 by 760.
  return QSizeF(box->get(SettingsBox::kWindowWidth, defaultWindowSize.width()),
                box->get(SettingsBox::kWindowHeight, defaultWindowSize.height()));
}

std::optional<QPointF> WindowOperations::getSavedWindowPosition() const {
  const auto box = settings();
  return box ? box->windowPosition() : std::nullopt;
}

std::optional<QPointF> WindowOperations::getSavedTrayPosition() const {
  const auto box = settings();
  return box ? box->trayPosition() : std::nullopt;
}

QCoro::Task<> WindowOperations::saveTrayPosition(QPointF position) {
  auto box = settings();
  if (!box) co_return;
  co_await box->set(SettingsBox::kTrayPositionX, position.x());
  co_await box->set(SettingsBox::kTrayPositionY, position.y());
}

QCoro::Task<> WindowOperations::saveTrayEdge(TrayEdge edge) {
  auto box = settings();
  if (!box) co_return;
  // The enumerator's number is what gets stored, so renumbering TrayEdge would change the meaning
  // of settings already saved.
  co_await box->set(SettingsBox::kSystemTrayEdge, static_cast<qint64>(edge));
}

void WindowOperations::revealWindow() {
  printLine("revealWindow");
  if (!m_window) return;
  if (m_window->isMinimized()) m_window->showNormal();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

QCoro::Task<> WindowOperations::revealWindowOnActiveSpace() {
  // Comes before the host call, so the window is shown even when that call fails.
  revealWindow();
  try {
    co_await callHost(m_options.channel, QStringLiteral("bringToActiveSpace"), QVariant());
  } catch (const std::exception& error) {
    VellLogger::error<WindowOperations>(
        kBringToActiveSpaceFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
  }
}

QCoro::Task<> WindowOperations::setWindowSpacesBehaviour(bool trayMode) {
  QVariantMap arguments;
  arguments.insert(QStringLiteral("trayMode"), trayMode);
  try {
    co_await callHost(m_options.channel, QStringLiteral("setSpacesBehaviour"), arguments);
  } catch (const std::exception& error) {
    VellLogger::error<WindowOperations>(kSpacesBehaviourFailed, {.error = LogError(error)});
  }
}

void WindowOperations::closeWindow() {
  printLine("closeWindow");
  if (m_window) m_window->hide();
}

void WindowOperations::quitApp() { QCoreApplication::quit(); }

QCoro::Task<> WindowOperations::restoreRegularWindowMode() {
  auto box = settings();
  if (!box) co_return;
  // Read before the next line overwrites it; the choice at the end depends on the old mode.
  const bool wasTray = box->get(SettingsBox::kShowInSystemTray, false);
  co_await box->set(SettingsBox::kShowInSystemTray, false);
  co_await box->set(SettingsBox::kShouldPreserveWindowPosition, true);
  setTrayStyle(false);
  restoreWindowDragging();
  co_await setWindowSpacesBehaviour(false);
  // A window that was already in regular mode keeps its place, and stays hidden if it was hidden.
  if (wasTray) {
    // Moved before it is revealed, so a hidden window appears in its final place.
    centreWindowOn(m_helper.displayForInteraction(), false);
    co_await revealWindowOnActiveSpace();
  }
}

void WindowOperations::centreWindowOn(const Display& display, bool animate) {
  if (!m_window) return;
  const QPointF position = PlatformTrayHelper::centredPositionOn(display, QSizeF(size()));
  setBounds(QRectF(position, QSizeF(size())), animate);
}

void WindowOperations::centreOnScreen() {
  if (!m_window) return;
  const QScreen* screen = m_window->screen();
  if (!screen) return;
  centreWindowOn(displayOf(*screen), false);
}

bool WindowOperations::isVisible() const {
  return m_window && m_window->isVisible() && !m_window->isMinimized();
}

bool WindowOperations::isFocused() const {
  // QWidget::isActiveWindow stays false for tool windows, the tray style.
  const QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
  return handle && handle->isActive();
}

QSize WindowOperations::size() const { return m_window ? m_window->size() : QSize(); }

// Counts the window frame, as pos and move do in Qt, while size leaves it out.
QPoint WindowOperations::position() const { return m_window ? m_window->pos() : QPoint(); }

void WindowOperations::setBounds(QRectF bounds, bool animate) {
  if (!m_window) return;
  // Rounds to whole pixels, since screen-centred positions can fall on halves.
  const QRect target = bounds.toRect();
  // Holds its own guarded pointer to the window and not this, so an animation step neither needs
  // the operations object nor touches a window that is gone.
  const auto place = [window = m_window](const QRect& rect) {
    if (!window) return;
    // A window that is not resizable has a fixed size, which a plain resize cannot change.
    if (window->minimumSize() == window->maximumSize())
      window->setFixedSize(rect.size());
    else
      window->resize(rect.size());
    window->move(rect.topLeft());
  };
  // A hidden window is placed at once, as nobody would see it move.
  if (!animate || m_options.animation.count() <= 0 || !m_window->isVisible()) {
    place(target);
    return;
  }
  auto* animation = new QVariantAnimation(m_window);
  animation->setStartValue(QRect(m_window->pos(), m_window->size()));
  animation->setEndValue(target);
  animation->setDuration(static_cast<int>(m_options.animation.count()));
  // Fast at first, then slowing: halfway through the time, progress is 1 - 0.5^3 = 0.875, so a
  // move from x 0 to x 800 already stands at 700.
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(animation, &QVariantAnimation::valueChanged, m_window,
                   [place](const QVariant& value) { place(value.toRect()); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WindowOperations::setAlwaysOnTop(bool onTop) {
  // Setting the state it already has must not touch the native window.
  if (!m_window || isAlwaysOnTop() == onTop) return;
  Qt::WindowFlags flags = m_window->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
  QWindow* handle = m_window->windowHandle();
  // Without a native window there is nothing to update in place, so the flags go through the
  // widget.
  if (!handle) {
    applyFlags(flags);
    return;
  }
  // Told to the native window in place: the switch to tray mode drops its borrowed on-top
  // as it ends, and a recreated window's focus loss would arrive after it and hide the window.
  m_window->overrideWindowFlags(flags);
  // The line above changes only the widget's own record, which isAlwaysOnTop reads; this one tells
  // the window system. Both are needed to keep the two in step.
  handle->setFlags(flags);
}

bool WindowOperations::isAlwaysOnTop() const {
  return m_window && m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void WindowOperations::setTrayStyle(bool tray) {
  if (!m_window) return;
  Qt::WindowFlags flags = tray ? trayWindowFlags() : regularWindowFlags();
  // The style's own flags lack the on-top hint, so it is carried over; otherwise a switch of style
  // would drop it.
  flags.setFlag(Qt::WindowStaysOnTopHint, isAlwaysOnTop());
  // Equal flags are skipped, because applying them would recreate the native window for nothing.
  if (flags != m_window->windowFlags()) applyFlags(flags);
}

bool WindowOperations::hasTrayStyle() const {
  // Compares the whole type field, because Qt::Tool shares bits with other types: a plain & with
  // it is non-zero for an ordinary Qt::Window as well.
  return m_window && (m_window->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
}

Qt::WindowFlags WindowOperations::regularWindowFlags() {
  return Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

Qt::WindowFlags WindowOperations::trayWindowFlags() { return Qt::Tool | Qt::FramelessWindowHint; }

void WindowOperations::applyFlags(Qt::WindowFlags flags) {
  // These three are read before the flags change, which hides the window and can lose its focus
  // and place.
  const bool wasVisible = m_window->isVisible();
  const bool wasFocused = isFocused();
  const QPoint position = m_window->pos();
  // Changing flags recreates the native window, hidden and without the focus.
  m_window->setWindowFlags(flags);
  // Done before show, so the new native window opens where the old one was.
  m_window->move(position);
  // A hidden window stays hidden with its new flags; showing it is up to the caller.
  if (!wasVisible) return;
  m_window->show();
  // Taken back before the old window's loss reaches the listener, which would hide a
  // tray-mode window for it.
  if (wasFocused) m_window->activateWindow();
}

}  // namespace meridale
