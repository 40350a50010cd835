/*
 * Connects the tray icon with the application's window. init() builds the menu in the stored
 * language and gives the backend callbacks that lead to the coroutines here. These read the
 * settings, compute the window's place from the icon's bounds and the display, and move and reveal
 * it through WindowOperations. toggleSystemTrayMode() switches between the two modes and marks the
 * time it takes in the shared windowTransitionSettled() flag. Callbacks and coroutines keep using
 * this across their waits, so the manager must outlive the work it has started.
 */
#include "app/tray/system_manager.h"

#include <QGuiApplication>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/locale_resolution.h"
#include "app/settings_boxes/general_box.h"
#include "app/settings_boxes/settings_box.h"
#include "app/tray/tray_icon_image.h"
#include "app/window/platform_tray_helper.h"
#include "app/window/window_focus.h"
#include "app/window/window_operations.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/timer_source.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/box_store/box_store.h"

namespace meridale {

namespace {

const std::string kRule(50, '-');

std::string describe(QPointF point) {
  return "(" + std::to_string(point.x()) + ", " + std::to_string(point.y()) + ")";
}

std::string describe(QSizeF size) {
  return "(" + std::to_string(size.width()) + " x " + std::to_string(size.height()) + ")";
}

// Clicks and menu entries cannot wait: what they start is logged when it fails.
QCoro::Task<> unawaited(QCoro::Task<> work, const char* what) {
  // Callers drop the returned task; a QCoro coroutine runs on without it, and work lives in its
  // frame until done. The pointer what is kept across the wait too, so it should be a string
  // literal.
  try {
    co_await std::move(work);
  } catch (const std::exception& error) {
    VellLogger::error<SystemManager>(what, {.error = LogError(error)});
  }
}

}  // namespace

SystemManager::SystemManager(WindowOperations& window, BoxStore& boxes, Options options)
    : m_window(&window), m_boxes(&boxes), m_options(std::move(options)) {
  // Null options are replaced here, so the methods below use the backend and the timers without
  // testing them.
  if (!m_options.backend) m_options.backend = createTrayIconBackend();
  if (!m_options.timers) m_options.timers = &TimerSource::qt();
}

SystemManager::~SystemManager() {
  if (m_options.backend) m_options.backend->destroy();
}

QCoro::Task<> SystemManager::init() {
  const SettingsBox settings(*co_await m_boxes->openBox(SettingsBox::kBoxName));
  // The texts are read once for the whole menu, so a later change of language reaches it only
  // through another init().
  const auto texts = lookupAppLocalizationsFor(LocaleController::persistedLocale(settings));
  std::vector<TrayMenuEntry> entries{
      {texts->servicesUiToggleWindow(),
       [this] { unawaited(onToggleWindow(), "Could not toggle the window."); }},
      {texts->servicesUiPreferences(),
       [this] { unawaited(onShowPreferences(), "Could not show the preferences."); }},
      {texts->servicesUiQuit(), [this] { m_window->quitApp(); }}};
  m_options.backend->init(
      trayIconFor(QGuiApplication::palette()), std::move(entries),
      [this](TrayIconClick click) { onSystemTrayEvent(click); }, kToolTip);
}

bool SystemManager::hasTrayIcon() const { return m_options.backend->isAvailable(); }

QCoro::Task<> SystemManager::dispose() {
  m_options.backend->destroy();
  co_return;
}

void SystemManager::onSystemTrayEvent(TrayIconClick click) {
  VellLogger::info<SystemManager>(std::string("tray icon click: ") + trayIconClickName(click));
  // Without settings the click counts as one in regular mode, and the menu opens.
  const auto settings = m_window->settings();
  const bool trayMode = settings && settings->get(SettingsBox::kShowInSystemTray, false);
  if (trayMode && click == TrayIconClick::left) {
    unawaited(onToggleWindow(), "Could not toggle the window.");
    return;
  }
  m_options.backend->popUpContextMenu();
}

QCoro::Task<> SystemManager::logSystemTrayInfo(const Display& display) {
  // Does more than log: the edge found here is also saved at the end, so a call has a lasting
  // effect.
  const TrayEdge edge = PlatformTrayHelper::trayEdgeFor(display, trayIconPosition());
  const SystemTrayInfo info = PlatformTrayHelper::getSystemTray(display, edge);
  VellLogger::info<SystemManager>(kRule);
  VellLogger::info<SystemManager>("systemTrayInfo:");
  VellLogger::info<SystemManager>(std::string("edge: ") + trayEdgeName(info.edge));
  VellLogger::info<SystemManager>("position: " + describe(info.position));
  VellLogger::info<SystemManager>("size: " + describe(info.size));
  VellLogger::info<SystemManager>("rect: " + describe(info.rect().topLeft()) + " " +
                                  describe(info.rect().size()));
  VellLogger::info<SystemManager>(kRule);
  co_await m_window->saveTrayEdge(info.edge);
}

QCoro::Task<> SystemManager::onToggleWindow() {
  const auto settings = m_window->settings();
  // Without settings the position counts as preserved, and the window is not moved.
  const bool preserve =
      !settings || settings->get(SettingsBox::kShouldPreserveWindowPosition, true);
  // A general box that is not open counts as a first run; the box is only asked for once it is
  // known to be open.
  const bool firstRun =
      !m_boxes->isBoxOpen(GeneralBox::kBoxName) ||
      GeneralBox(m_boxes->box(GeneralBox::kBoxName)).get(GeneralBox::kIsFirstRun, true);
  // Both must hold: a window that is visible but not focused is brought forward, not closed.
  if (m_window->isVisible() && windowFocus().value()) {
    m_window->closeWindow();
    co_return;
  }
  const PlatformTrayHelper& helper = m_window->trayHelper();
  const Display display = helper.displayForInteraction();
  co_await logSystemTrayInfo(display);
  const QSizeF size = PlatformTrayHelper::fitToDisplay(display);
  // When the icon's bounds are unusable the cursor stands in for it, since a toggle usually starts
  // with a click at the tray.
  const std::optional<QPointF> icon = trayIconPosition(helper.getCursorPosition());
  const QPointF position =
      PlatformTrayHelper::calculateWindowPosition(display, icon, size, trayIconBounds());
  m_lastTrayPosition = position;
  // A preserved window is just revealed where it is. Otherwise the tray position is saved in
  // either case, but a first run centres the window instead of placing it there.
  if (!preserve) {
    co_await m_window->saveTrayPosition(position);
    if (firstRun)
      m_window->centreOnScreen();
    else
      m_window->setBounds(QRectF(position, size), false);
  }
  co_await m_window->revealWindowOnActiveSpace();
}

QCoro::Task<> SystemManager::onShowPreferences() {
  // The window comes first and the route second, so the settings page opens in a window the user
  // can see. One that is already in front is left alone.
  if (!(m_window->isVisible() && windowFocus().value()))
    co_await m_window->revealWindowOnActiveSpace();
  if (m_options.navigate) m_options.navigate("/settings");
}

QCoro::Task<> SystemManager::toggleSystemTrayMode(bool enable) {
  if (enable && !hasTrayIcon()) throw TrayUnavailableError();
  // Read before the steps below show and move the window: both the animation and the borrowing of
  // always-on-top depend on how it was at the start.
  const bool wasVisible = m_window->isVisible();
  const Display display = m_window->trayHelper().displayForInteraction();
  windowTransitionSettled() = false;
  // A failure is held back until the flag is true again; otherwise a failed switch would leave the
  // transition marked as running.
  std::exception_ptr failure;
  try {
    auto settings = m_window->settings().value();
    // The two keys are written as opposites: turning tray mode on stores false here and true
    // below. onToggleWindow() reads the first one to decide whether it may move the window.
    co_await settings.set(SettingsBox::kShouldPreserveWindowPosition, !enable);
    co_await settings.set(SettingsBox::kShowInSystemTray, enable);
    // isAlwaysOnTop() reads the user's setting, not the window's state. If the user has chosen it,
    // nothing is borrowed and nothing is taken back later.
    const bool borrow = enable && wasVisible && !isAlwaysOnTop();
    if (borrow) m_window->setAlwaysOnTop(true);
    m_window->setTrayStyle(enable);
    co_await m_window->setWindowSpacesBehaviour(enable);
    if (enable)
      co_await moveWindowToSystemTray(wasVisible, display);
    else
      m_window->centreWindowOn(display, wasVisible);
    co_await m_window->revealWindowOnActiveSpace();
    // A borrowed flag is given back once the window has the focus. Leaving tray mode clears it
    // directly, as an earlier borrow may have left it set, unless the user wants it.
    if (borrow)
      co_await dropBorrowedAlwaysOnTop();
    else if (!enable && !isAlwaysOnTop())
      m_window->setAlwaysOnTop(false);
    m_window->restoreWindowDragging();
  } catch (...) {
    failure = std::current_exception();
  }
  windowTransitionSettled() = true;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SystemManager::moveWindowToSystemTray(bool animate, const Display& display) {
  co_await logSystemTrayInfo(display);
  // There is no cursor fallback here, unlike in onToggleWindow(), so the calculation may have to
  // do without an icon position.
  const QSizeF size = PlatformTrayHelper::fitToDisplay(display);
  const QPointF position = PlatformTrayHelper::calculateWindowPosition(display, trayIconPosition(),
                                                                       size, trayIconBounds());
  m_lastTrayPosition = position;
  VellLogger::info<SystemManager>("Calculated tray position: " + describe(position));
  // Saving comes before the move: if it throws, the window stays where it was.
  co_await m_window->saveTrayPosition(position);
  m_window->setBounds(QRectF(position, size), animate);
}

std::optional<QPointF> SystemManager::trayIconPosition(std::optional<QPointF> fallback) const {
  const std::optional<QRectF> bounds = trayIconBounds();
  return bounds ? std::optional(bounds->center()) : fallback;
}

std::optional<QRectF> SystemManager::trayIconBounds() const {
  const std::optional<QRectF> bounds = m_options.backend->getIconBounds();
  // Written as a negated test so that NaN edges are rejected along with empty and inverted bounds,
  // because comparisons with NaN are false.
  if (!bounds || !(bounds->left() < bounds->right() && bounds->top() < bounds->bottom()))
    return std::nullopt;
  const QPointF centre = bounds->center();
  // Bounds the displays cannot be checked against count as usable.
  bool inside = true;
  try {
    const std::vector<Display> displays = m_window->trayHelper().allDisplays();
    if (!displays.empty()) {
      // Starts as a null rectangle, which the first union replaces. The result spans all displays:
      // two of 1920 x 1080 side by side from 0, 0 give 3840 x 1080, so a centre at 3000, 10 is
      // inside and one at -50, 10 is not.
      QRectF all;
      for (const Display& display : displays) all |= PlatformTrayHelper::boundsOf(display);
      inside = all.contains(centre);
    }
  } catch (const std::exception&) {
  }
  return inside ? bounds : std::nullopt;
}

bool SystemManager::isAlwaysOnTop() const {
  const auto settings = m_window->settings();
  return settings && settings->get(SettingsBox::kAlwaysOnTop, false);
}

QCoro::Task<> SystemManager::wait(std::chrono::milliseconds delay) {
  Completer<void> done;
  // The timer handle stays in this coroutine's frame until the wait is over.
  auto timer = m_options.timers->start(delay, [done]() mutable { done.complete(); });
  co_await done.future();
}

QCoro::Task<> SystemManager::dropBorrowedAlwaysOnTop() {
  // Runs at most twice. After 500 ms a focused window gives the flag back; otherwise it is
  // revealed again, and after another 500 ms without focus it stays on top.
  for (int attempt = 1;; ++attempt) {
    co_await wait(kForegroundWait);
    // The user may have chosen always-on-top during the wait; the flag is then no longer borrowed
    // and must stay.
    if (isAlwaysOnTop()) co_return;
    if (m_window->isFocused()) {
      m_window->setAlwaysOnTop(false);
      co_return;
    }
    if (attempt == 2) {
      VellLogger::warning<SystemManager>(
          "Window never reached the foreground after the move. Leaving it floating.");
      co_return;
    }
    VellLogger::info<SystemManager>(
        "Window is not in the foreground yet after the move. Asking again.");
    co_await m_window->revealWindowOnActiveSpace();
  }
}

}  // namespace meridale
