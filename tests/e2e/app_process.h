#pragma once

#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace meridale::e2e {

using Json = nlohmann::json;

/// One device's folders: a private home with its XDG folders. The data stays when the app
/// quits, so a relaunch finds it.
class Device {
 public:
  Device();
  QString home() const { return m_home.path(); }
  /// The app's own data folder (the embedded cloud's unless the device shares one).
  QString dataFolder() const;
  /// The folder of the app's boxes.
  QString boxFolder() const { return home() + "/Documents/Meridale"; }
  /// The preferences file.
  QString preferencesPath() const;

 private:
  QTemporaryDir m_home;
};

/// The real `meridale` program, started as a child on the session's X server with a device's
/// folders, and driven through its control socket. Every step may leave a screenshot in the
/// test's output folder, which is kept when the test fails.
class AppProcess {
 public:
  struct Options {
    /// The device zone the child sees (TZ).
    QString timeZone = "America/New_York";
    /// A cloud folder shared with other devices; empty means the device's own.
    QString cloudFolder;
    /// The address of a meridale-cloud server, passed as "--cloud"; empty means the embedded
    /// cloud.
    QString cloud;
    /// Runs the child's wall clock this many seconds ahead (libfaketime); its timers keep
    /// real time. For moments the app only offers on a coarse grid.
    qint64 clockAheadSeconds = 0;
    /// The system language the child sees ("ar_EG"); empty means the session's.
    QString language;
    /// More environment variables of the child (mail settings); by default its embedded
    /// cloud keeps mail in the outbox, whatever this machine could send with.
    std::vector<std::pair<QString, QString>> environment;
  };

  AppProcess(const Device& device, Options options, QString name = "app");
  AppProcess(const Device& device) : AppProcess(device, Options{}) {}
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  /// Starts the program and waits until its control socket answers; false (with a test
  /// failure saying why) when it does not within 30 s.
  bool start();
  /// Quits it as the session ending would (SIGTERM) and waits for the exit.
  void quit();
  bool running() const { return m_process.state() == QProcess::Running; }
  /// How it exited, once it did: "exit N" or "crash".
  QString exitDescription() const;

  /// Sends one request; the answer, or {"ok": false, "error": ...} when none came.
  Json request(const Json& request);
  /// Sends it and fails the test unless the answer is ok.
  Json expectOk(const Json& request);

  /// Widgets matching `query` ({"name"|"text"|"class", "contains", "hidden"}).
  Json find(Json query);
  /// Waits up to `timeoutMs` for a widget matching `query`; the first one found, or null.
  Json waitFor(Json query, int timeoutMs = 10000);
  /// Waits for the widget and clicks it; false (and a test failure) when it never shows.
  bool click(Json query, int timeoutMs = 10000);
  /// Taps the widget until `done` holds: a page still animating in may drop a tap. False
  /// (and a test failure) when it never does.
  bool tapUntil(const Json& query, const std::function<bool()>& done, int timeoutMs = 15000);
  /// Taps it until the router shows `location`.
  bool tapTo(const Json& query, const QString& location, int timeoutMs = 15000);
  /// The router's location, the start-up failure ("" when none) and the window's state.
  Json state();
  QString location();
  /// Waits until the router shows `location`.
  bool reaches(const QString& location, int timeoutMs = 15000);

  /// Opens `link` as the desktop does: xdg-open with the app's desktop entry installed into
  /// the device's data folder (or, without xdg-open, a second launch with the link). The
  /// launch hands the link to this running copy; false (and a test failure) when it did not.
  bool openLink(const QString& link);

  /// The environment the program and the launches that hand it a link get: the session's
  /// desktop with the device's folders.
  QProcessEnvironment environment() const;

  /// A screenshot of the window named `step`, numbered in order, into the output folder.
  void snapshot(const QString& step);
  /// The same, of the whole X screen.
  void snapshotScreen(const QString& step);
  /// Every widget on the screen, one line each, for a failure message.
  std::string describeScreen();
  /// The child's standard output and error so far: its log (MERIDALE_LOG=enabled) and Qt's
  /// warnings.
  QByteArray errors();

 private:
  QString shotPath(const QString& step);

  const Device& m_device;
  Options m_options;
  QString m_name;
  QString m_socketPath;
  QProcess m_process;
  QLocalSocket m_socket;
  QByteArray m_errors;
};

/// Waits up to `timeoutMs` for `condition`, running the event loop meanwhile.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000);

/// Whether the child's clock can be run ahead here (libfaketime is installed).
bool canRunClockAhead();

/// The folder where the running test keeps its screenshots.
QString testOutputFolder();

}  // namespace meridale::e2e
