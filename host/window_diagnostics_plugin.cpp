/*
 * Answers the calls of one method channel about a single window: it chooses the tray behaviour,
 * brings the window to the front, or reports its state as a map. The constructor installs a
 * handler that passes each call to handle(), which picks a helper by method name. The behaviour is
 * a stored bit field that is reported here, not applied to the window. Both methods that change it
 * advance a shared counter, so a timed restore started by an earlier request can tell that it no
 * longer owns the field.
 */
#include "host/window_diagnostics_plugin.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "packages/channels/channel_error.h"
#include "packages/channels/channel_registry.h"
#include "packages/channels/method_channel.h"

namespace meridale {

namespace {

constexpr const char* kChannelName = "meridale/window_diagnostics";

// The window levels the app knows: normal, and floating above other windows.
constexpr int kNormalLevel = 0;
constexpr int kFloatingLevel = 3;

bool visibleAndNotMinimised(const QWidget& window) {
  return window.isVisible() && !window.isMinimized();
}

}  // namespace

WindowDiagnosticsPlugin::WindowDiagnosticsPlugin(MethodChannel& channel, TimerSource& timers)
    : m_channel(&channel), m_timers(&timers), m_onActiveSpace(visibleAndNotMinimised) {
  m_channel->setMethodCallHandler([this](const QString& method, const QVariant& arguments) {
    return handle(method, arguments);
  });
}

// The handler captures this, so it has to leave the channel before the object goes. The channel is
// not owned and must still exist at this point.
WindowDiagnosticsPlugin::~WindowDiagnosticsPlugin() { m_channel->setMethodCallHandler({}); }

std::unique_ptr<WindowDiagnosticsPlugin> WindowDiagnosticsPlugin::registerWith(
    ChannelRegistry& registry) {
  return std::make_unique<WindowDiagnosticsPlugin>(
      registry.methodChannel(QString::fromLatin1(kChannelName)));
}

QCoro::Task<QVariant> WindowDiagnosticsPlugin::handle(const QString& method,
                                                      const QVariant& arguments) {
  // Without a window there is nothing to answer about, whatever the method.
  if (!m_window) co_return QVariant();
  if (method == "setSpacesBehaviour") {
    setSpacesBehaviour(arguments);
  } else if (method == "bringToActiveSpace") {
    bringToActiveSpace();
  } else if (method == "windowState") {
    co_return windowState();
  } else {
    throw MissingHandlerError(m_channel->name(), method);
  }
  co_return QVariant();
}

void WindowDiagnosticsPlugin::setSpacesBehaviour(const QVariant& arguments) {
  // Takes the behaviour over from any restore still pending, which would otherwise overwrite the
  // value set below.
  ++m_activeSpaceMove;
  const QVariant trayMode = arguments.toMap().value("trayMode");
  // Only a map holding a real boolean true selects tray mode, giving 0x2 | 0x100 | 0x40000 =
  // 0x40102. A missing key, the number 1 or the text "true" all give 0.
  const bool tray = arguments.typeId() == QMetaType::QVariantMap &&
                    trayMode.typeId() == QMetaType::Bool && trayMode.toBool();
  m_behaviour = tray ? kTrayModeBehaviour : 0;
}

void WindowDiagnosticsPlugin::bringToActiveSpace() {
  const qint64 generation = ++m_activeSpaceMove;
  const qint64 saved = m_behaviour;
  m_behaviour = saved | kMoveToActiveSpace;
  // Leaves the minimised state explicitly, since raising and activating a window do not in general
  // undo it.
  if (m_window->isMinimized()) m_window->showNormal();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  // In tray mode the move bit is already part of the saved value, so nothing changed and no
  // restore is needed. Starting from 0 the field becomes 0x2 and the first check runs at once,
  // before this method returns.
  if (m_behaviour != saved) restoreCollectionBehaviour(saved, generation, 1);
}

void WindowDiagnosticsPlugin::restoreCollectionBehaviour(qint64 saved, qint64 generation,
                                                         int attempt) {
  // A newer request owns the behaviour now.
  if (generation != m_activeSpaceMove) return;
  // Attempts 1 to 10 ask the probe, each failure waiting another 50 ms. Attempt 11 restores
  // without asking, so the move bit lasts about 500 ms when the probe keeps saying no.
  if (attempt > kRestoreAttempts || (m_window && m_onActiveSpace(*m_window))) {
    m_behaviour = saved;
    return;
  }
  m_pendingRestore = m_timers->start(kRestoreInterval, [this, saved, generation, attempt] {
    if (m_window) restoreCollectionBehaviour(saved, generation, attempt + 1);
  });
}

QVariantMap WindowDiagnosticsPlugin::windowState() const {
  // Relies on handle() having checked m_window. The native handle is null until the window has
  // been created, and the screen is then reported as "none".
  const QWindow* handle = m_window->windowHandle();
  const QScreen* screen = handle ? handle->screen() : nullptr;
  const QString screenName = screen && !screen->name().isEmpty() ? screen->name() : "none";
  // The window type is a value under a mask, not a single flag: Qt::SplashScreen contains all the
  // bits of Qt::Tool, so testFlag would confuse the two.
  const bool tool = (m_window->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
  const bool onTop = m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  return QVariantMap{{"onActiveSpace", m_onActiveSpace(*m_window)},
                     {"collectionBehaviour", m_behaviour},
                     {"canJoinAllSpaces", (m_behaviour & 0x1) != 0},
                     {"moveToActiveSpace", (m_behaviour & 0x2) != 0},
                     {"managed", (m_behaviour & 0x4) != 0},
                     {"transient", (m_behaviour & 0x8) != 0},
                     {"level", onTop ? kFloatingLevel : kNormalLevel},
                     {"screen", screenName},
                     {"appActive", QGuiApplication::applicationState() == Qt::ApplicationActive},
                     // Regular (with a task-bar entry) 0, accessory (the tray window) 1.
                     {"activationPolicy", tool ? 1 : 0},
                     {"screenCount", static_cast<int>(QGuiApplication::screens().size())}};
}

}  // namespace meridale
