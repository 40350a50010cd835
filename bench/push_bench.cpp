// The push path: a token registration round trip with the embedded application server over
// loopback, and a message sent through the hub until it reaches the foreground handler of a
// device running in another process.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "packages/core/server_api_client.h"
#include "platform/app_server/embedded_app_server.h"
#include "platform/auth/id_token.h"
#include "platform/messaging/embedded_messaging.h"

namespace {

using meridale::EmbeddedAppServer;
using meridale::EmbeddedMessaging;
using meridale::ServerApiClient;
using ordered_json = nlohmann::ordered_json;

// The server gets this key as signingKey and the bench signs its own ID token with it, so both
// uses have to name the same key or the token would not match the server's.
const QByteArray kPushBenchKey = "push-bench-signing-key-0123456789";

// The application is made on the first call and reused by later ones, since a benchmark function
// can be entered more than once. QCoreApplication keeps a reference to argc and uses argv for its
// whole life, which is why both are static, and it is never deleted.
void ensurePushApplication() {
  static int argc = 1;
  static char name[] = "push_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

void BM_RegisterRoundTripOverLoopback(benchmark::State& state) {
  ensurePushApplication();
  QTemporaryDir dir;
  EmbeddedAppServer server({.databasePath = dir.filePath("push_bindings.sqlite"),
                            .signingKey = kPushBenchKey,
                            .accountExists = [](const std::string&) { return true; }});
  if (!server.listen()) {
    state.SkipWithError("the server could not listen");
    return;
  }
  // Signed once, before the loop, so signing is not part of the measured time. The expiry is 3600
  // seconds from now, so the run has an hour before the token lapses.
  const QString idToken = QString::fromStdString(meridale::IdToken::sign(
      {{"sub", "bench-user"}, {"exp", QDateTime::currentSecsSinceEpoch() + 3600}}, kPushBenchKey));
  ServerApiClient client(
      [idToken]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> token = idToken;
        co_return token;
      },
      {.baseAddress = server.origin().toString()});
  // The body is the same in every iteration, so each round after the first registers a device
  // token and install the server has already been sent.
  const ordered_json body = {{"token", "bench-device-token-0001"},
                             {"apnsToken", "apns"},
                             {"installId", "install-1"},
                             {"deviceInfo", {{"os", "linux"}, {"name", "bench"}}}};
  for (auto _ : state) {
    // waitFor runs an event loop until the reply is in, so one iteration covers the whole round
    // trip and requests never overlap.
    const ordered_json reply = QCoro::waitFor(client.post("notifications/register", body));
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_RegisterRoundTripOverLoopback)->Unit(benchmark::kMillisecond);

// The peer polls its mailbox as often as the app does (every 100 ms).
void BM_SendToForegroundHandlerInAnotherProcess(benchmark::State& state) {
  ensurePushApplication();
  QTemporaryDir dir;
  const QString hub = dir.filePath("cloud/push_hub.sqlite");
  QProcess peer;
  // The path is relative to the folder of the bench's executable, so it depends on the layout of
  // the build tree. The peer gets the hub file this side sends into and a device database of its
  // own.
  peer.start(QCoreApplication::applicationDirPath() + "/../platform/messaging/messaging_peer",
             {hub, dir.filePath("peer_device.sqlite")});
  if (!peer.waitForStarted() || !peer.waitForReadyRead(5000)) {
    state.SkipWithError("messaging_peer did not start");
    return;
  }
  // The peer's first line carries the token: trimmed() drops the line end and mid(6) the six
  // characters before the token.
  const std::string token = peer.readLine().trimmed().mid(6).toStdString();
  int n = 0;
  for (auto _ : state) {
    ++n;
    EmbeddedMessaging::send(hub, token, {{"data", std::to_string(n)}});
    // The counter makes every message different, so a line from an earlier round cannot end this
    // one. For n = 1 the line awaited is: message {"data":"1"}
    const QByteArray expected =
        "message " + QByteArray::fromStdString(ordered_json{{"data", std::to_string(n)}}.dump());
    QByteArray line;
    while (line != expected) {
      // Buffered lines are used up first, because waitForReadyRead waits for new output and would
      // not report a line that is already here. The 2000 ms limit applies to each wait, not to the
      // round.
      if (!peer.canReadLine() && !peer.waitForReadyRead(2000)) {
        state.SkipWithError("the message did not arrive");
        return;
      }
      line = peer.readLine().trimmed();
    }
  }
  // This gives the peer end of file on its standard input, and the wait lets it exit before the
  // temporary folder with its databases is removed.
  peer.closeWriteChannel();
  peer.waitForFinished();
}
// A fixed count avoids the library's trial runs for choosing one, each of which would start
// another peer.
BENCHMARK(BM_SendToForegroundHandlerInAnotherProcess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace
