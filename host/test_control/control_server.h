#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <nlohmann/json.hpp>

namespace meridale {

class AppStartup;

/// Test builds only: lets an end-to-end test drive the running app over a local socket. Each
/// request is one line of JSON ({"cmd": ..., ...}), each answer one line of JSON with "ok".
/// Widgets are found by objectName, class or accessible text; input goes in as Qt Test
/// events through the widget's window, so it takes the path a person's input takes.
class ControlServer : public QObject {
  Q_OBJECT
 public:
  /// The environment variable naming the socket; without it no server is started.
  static constexpr const char* kSocketVariable = "MERIDALE_TEST_CONTROL_SOCKET";

  ControlServer(AppStartup& startup, QObject* parent = nullptr);

  /// Starts listening at `path`; false (and a line on stderr) when it cannot.
  bool listen(const QString& path);

  /// Runs one request and returns its answer; errors come back as {"ok": false, "error": ...}.
  nlohmann::json handle(const nlohmann::json& request);

 private:
  void onConnection();

  AppStartup& m_startup;
  QLocalServer m_server;
};

}  // namespace meridale
