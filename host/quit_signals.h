#pragma once

#include <QObject>
#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace meridale {

/// Turns the termination signals a desktop session sends (SIGTERM, SIGINT, SIGHUP) into a
/// normal quit, so the event loop ends and everything is closed as on a quit from the menu.
/// The handler only writes the signal's number to a pipe; the rest runs on the event loop.
class QuitSignals : public QObject {
  Q_OBJECT
 public:
  /// What a caught signal does; by default it logs the signal and quits the application.
  using Action = std::function<void(int signal)>;

  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

  /// Catches `kSignals` for as long as it lives; one instance at a time. A signal caught a
  /// second time ends the process the default way, should the quit hang.
  explicit QuitSignals(Action action = {}, QObject* parent = nullptr);
  ~QuitSignals() override;

  /// Whether the handlers are installed; false when the pipe could not be made.
  bool installed() const { return m_notifier != nullptr; }

  /// The logging quit, the default action.
  static void logAndQuit(int signal);

 private:
  void received();

  Action m_action;
  int m_readEnd = -1;
  int m_writeEnd = -1;
  std::array<struct sigaction, kSignals.size()> m_previous{};
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace meridale
