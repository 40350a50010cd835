#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "packages/tamsel/timer_source.h"

namespace meridale {

class ChannelRegistry;
class MethodChannel;

/// Answers the window channel for the app's window: the desktop behaviour of tray mode, bringing
/// the window to the front, and a diagnostics map. The behaviour is kept as the bit field the
/// app expects (move to the active desktop 0x2, full-screen auxiliary 0x100, join all
/// applications 0x40000); this desktop has nothing further to apply it to.
class WindowDiagnosticsPlugin : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMoveToActiveSpace = 0x2;
  static constexpr qint64 kFullScreenAuxiliary = 0x100;
  static constexpr qint64 kCanJoinAllApplications = 0x40000;
  static constexpr qint64 kTrayModeBehaviour =
      kMoveToActiveSpace | kFullScreenAuxiliary | kCanJoinAllApplications;
  /// After a move, how often the window is checked until its old behaviour comes back.
  static constexpr std::chrono::milliseconds kRestoreInterval{50};
  static constexpr int kRestoreAttempts = 10;

  /// Whether the window is on the desktop the user looks at.
  using ActiveSpaceProbe = std::function<bool(const QWidget&)>;

  /// Answers channel; timers drive the restore checks.
  explicit WindowDiagnosticsPlugin(MethodChannel& channel, TimerSource& timers = TimerSource::qt());
  ~WindowDiagnosticsPlugin() override;

  static std::unique_ptr<WindowDiagnosticsPlugin> registerWith(ChannelRegistry& registry);

  /// The window the channel is about; until one is set, and once it is gone, every call is
  /// answered with null.
  void setWindow(QWidget* window) { m_window = window; }
  /// Replaces the visible-and-not-minimised test (tests).
  void setActiveSpaceProbe(ActiveSpaceProbe probe) { m_onActiveSpace = std::move(probe); }

  qint64 collectionBehaviour() const { return m_behaviour; }
  qint64 activeSpaceMove() const { return m_activeSpaceMove; }

  QCoro::Task<QVariant> handle(const QString& method, const QVariant& arguments);

 private:
  void setSpacesBehaviour(const QVariant& arguments);
  void bringToActiveSpace();
  void restoreCollectionBehaviour(qint64 saved, qint64 generation, int attempt);
  QVariantMap windowState() const;

  MethodChannel* m_channel;
  TimerSource* m_timers;
  QPointer<QWidget> m_window;
  ActiveSpaceProbe m_onActiveSpace;
  qint64 m_behaviour = 0;
  qint64 m_activeSpaceMove = 0;
  std::shared_ptr<ScheduledTimer> m_pendingRestore;
};

}  // namespace meridale
