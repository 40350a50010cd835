#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "packages/channels/channel_registry.h"

namespace meridale {

/// The files that name the system zone; tests point them at a temporary root.
struct LocalTimezonePluginPaths {
  QString localtimePath = QStringLiteral("/etc/localtime");
  QString timezonePath = QStringLiteral("/etc/timezone");
};

/// The host's end of the zone-change channel: while the application listens it watches the
/// files that name the system zone and sends one null event per change of them, a burst of file
/// events settling into one event. Lives on the user-interface thread, where events are sent.
class LocalTimezonePlugin : public QObject, public StreamHandler {
  Q_OBJECT

 public:
  using Paths = LocalTimezonePluginPaths;

  static constexpr std::chrono::milliseconds kDefaultDebounce{250};

  explicit LocalTimezonePlugin(Paths paths = {}, QObject* parent = nullptr);
  ~LocalTimezonePlugin() override;

  /// Creates the plug-in and makes it the handler of the registry's zone-change channel. The
  /// registry must outlive the plug-in.
  static std::unique_ptr<LocalTimezonePlugin> registerWith(ChannelRegistry& registry,
                                                           Paths paths = {});

  /// How long the files must stay quiet before a change is sent.
  void setDebounceInterval(std::chrono::milliseconds interval);

  /// Starts watching; `sink` replaces any earlier one.
  void onListen(const QVariant& arguments, EventSink sink) override;
  /// Stops watching and drops the sink.
  void onCancel(const QVariant& arguments) override;

 private:
  // A replaced file or link is dropped by the watcher, so the paths are added again each time.
  void watchPaths();
  // What the files say now; a file event that leaves it unchanged is no zone change.
  QByteArray fingerprint() const;
  void settle();

  Paths m_paths;
  QPointer<EventChannel> m_channel;
  std::optional<EventSink> m_sink;
  std::unique_ptr<QFileSystemWatcher> m_watcher;
  QTimer m_debounce;
  QByteArray m_lastFingerprint;
};

}  // namespace meridale
