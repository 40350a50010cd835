// A cancellation crossing two devices: device A asks the embedded application server to cancel
// a reminder, the server queues the push in the hub, and device B, a process in the background,
// withdraws its local notification in its push worker. Timed from A's request until B's
// notification store no longer holds the notification.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/services/reminders/local_notification_scheduler.h"
#include "packages/core/server_api_client.h"
#include "platform/app_server/embedded_app_server.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/notifications/notification_store.h"

namespace {

using namespace meridale;
using ordered_json = nlohmann::ordered_json;

// One application serves every call in the process. Its argc and argv are static because
// QCoreApplication refers to them for as long as it lives.
void ensurePushCancelApplication() {
  static int argc = 1;
  static char name[] = "push_cancel_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Device B in its own process, never in front; its data folders are under `data`.
struct BackgroundPeer {
  // Blocks until the peer reports that it is ready. On a failed start or a silent peer it returns
  // with an empty token, and the caller must check for that before using storePath.
  BackgroundPeer(const QString& cloud, const QString& data) {
    // Starts from the system environment so the peer keeps what it needs to run, then moves both
    // XDG folders under `data` so that it stays away from the user's own files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data + "/share");
    env.insert("XDG_CONFIG_HOME", data + "/config");
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationDirPath() + "/../app/services/push/push_peer",
                  {cloud, data, "background", "bench@example.org", "secret1"});
    if (!process.waitForStarted()) return;
    // The 10 seconds limit each wait for new output, not the whole start. One wait can bring
    // several lines, so the inner loop takes all the complete ones before waiting again.
    while (process.waitForReadyRead(10000)) {
      while (process.canReadLine()) {
        const QList<QByteArray> ready = process.readLine().trimmed().split(' ');
        // The line has to split into exactly three fields, the word, the token and the store path,
        // so neither value may contain a space. Other lines are passed over.
        if (ready.size() == 3 && ready[0] == "ready") {
          token = ready[1].toStdString();
          storePath = QString::fromUtf8(ready[2]);
          return;
        }
      }
    }
  }
  // Closing the standard input is the request to end; a peer still running 5 seconds later is
  // killed. In the bench this runs before the temporary folder goes, as that is declared earlier.
  ~BackgroundPeer() {
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) process.kill();
  }
  QProcess process;
  std::string token;
  QString storePath;
};

void BM_CancelToWithdrawnOnABackgroundDevice(benchmark::State& state) {
  ensurePushCancelApplication();
  QTemporaryDir dir;
  const QString cloud = dir.filePath("cloud");
  // Device A's session file is its own under "a", while the server folder is the one later handed
  // to B, so both devices see the same accounts.
  EmbeddedAuth::Options authOptions;
  authOptions.serverFolder = cloud;
  authOptions.sessionPath = dir.filePath("a/auth_session.json");
  EmbeddedAuth auth(std::move(authOptions));
  const std::string uid =
      QCoro::waitFor(auth.createUserWithEmailAndPassword("bench@example.org", "secret1")).user.uid;
  EmbeddedDocumentStore documents(
      {.databasePath = cloud + "/documents.sqlite",
       .currentUid = [uid] { return std::optional<std::string>(uid); },
       .clientDatabasePath = dir.filePath("a/documents-client.sqlite")});
  // The server takes its signing key from `auth`, so it can check the tokens that A's client
  // sends, and it writes to the hub file in the cloud folder that B is given.
  EmbeddedAppServer server({.databasePath = cloud + "/push_bindings.sqlite",
                            .signingKey = auth.signingKey(),
                            .accountExists = [](const std::string&) { return true; },
                            .hubPath = cloud + "/push_hub.sqlite",
                            .readDocument =
                                [&documents](const std::string& bearer,
                                             const std::string& collection, const std::string& id) {
                                  // The caller's bearer is passed on, so the document is read as
                                  // that user and not with rights of the server's own.
                                  return documents.readAsUser(bearer, collection, id);
                                }});
  if (!server.listen()) {
    state.SkipWithError("the server could not listen");
    return;
  }
  // Started only after the account exists, because B is given the same email and password on its
  // command line.
  BackgroundPeer b(cloud, dir.filePath("b"));
  if (b.token.empty()) {
    state.SkipWithError("push_peer did not start");
    return;
  }
  // The client asks `auth` for a token through a reference, so `auth` must outlive it; the order
  // of the declarations sees to that.
  ServerApiClient client(
      [&auth]() -> QCoro::Task<std::optional<QString>> {
        const std::string token = co_await auth.getIdToken();
        co_return QString::fromStdString(token);
      },
      {.baseAddress = server.origin().toString()});
  // A's client sends B's token, which binds B to the shared user. Without it the server would have
  // no device to push the cancellation to.
  QCoro::waitFor(client.post("notifications/register", {{"token", b.token}}));
  // Opens the store at the path B reported, so this process can plant a notification there and see
  // it go.
  NotificationStore store(b.storePath);

  int n = 0;
  for (auto _ : state) {
    // Writing the document and planting the notification are preparation, so they are kept out of
    // the measured time.
    state.PauseTiming();
    const std::string id = "bench-reminder-" + std::to_string(++n);
    // The document lists B's token as a device that scheduled the reminder locally. A new id each
    // round keeps a late push for an earlier reminder from touching this one.
    QCoro::waitFor(documents.set(
        "reminders", id, {{"userId", uid}, {"scheduledLocallyBy", ordered_json::array({b.token})}},
        false));
    // The notification id is derived from the reminder id by the scheduler's own function, so a
    // withdrawal that knows only the reminder finds it. It fires 3,600,000 ms, one hour, ahead and
    // so cannot come due during a round.
    store.putRequest(
        {.request = {.id = LocalNotificationScheduler::notificationIdFor(id), .title = "Reminder"},
         .fireAtMs = QDateTime::currentMSecsSinceEpoch() + 3'600'000});
    state.ResumeTiming();

    const ordered_json reply =
        QCoro::waitFor(client.post("reminders/cancel", {{"reminderId", id}}));
    QElapsedTimer waited;
    waited.start();
    // Each round plants one request and leaves the loop only when none is left, so an empty store
    // means this round's notification is gone.
    while (!store.requests().empty()) {
      if (waited.elapsed() > 5000) {
        state.SkipWithError("B did not withdraw the notification");
        return;
      }
      // The pause keeps the polling from loading the machine that B also runs on, at the price of
      // up to about 2 ms added to a result.
      QThread::msleep(2);
    }
    benchmark::DoNotOptimize(reply);
  }
}
// Much of the round is spent waiting for another process, which this thread's CPU time would not
// show, so wall time is what counts.
BENCHMARK(BM_CancelToWithdrawnOnABackgroundDevice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime();

}  // namespace
