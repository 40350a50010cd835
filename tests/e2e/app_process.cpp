/*
 * Runs a real desktop program as a child process under a private home and drives it over a local
 * socket, one line of JSON each way. The environment is built first and used both for the child
 * and for the launches that hand it a link, so both see the same folders. Starting connects the
 * socket, and every lookup, click, state query and screenshot then passes through the one request
 * call. Waiting steps poll through a shared helper that keeps the test's event loop turning.
 * Failures are recorded with non-fatal checks, so callers look at the returned value to decide
 * whether to go on.
 */
#include "tests/e2e/app_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "tests/e2e/desktop_session.h"

namespace meridale::e2e {
namespace {

// Each test's screenshots are numbered across all its processes, in the order taken.
int& shotCounter() {
  // Lives as long as the test program and is not set back, so a second test in the same run goes
  // on from the first one's last number.
  static int counter = 0;
  return counter;
}

// The MT build is the one for threaded programs. On a machine without this exact path
// `canRunClockAhead` is false.
const char* const kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

// No test is current during global set-up and tear-down, where the info pointer is null.
QString currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? QString("%1.%2").arg(info->test_suite_name(), info->name()) : QString("outside");
}

}  // namespace

// The time limit is looked at between tries only: a condition that itself sends a request can hold
// the wait well past `timeoutMs`.
bool eventually(const std::function<bool()>& condition, int timeoutMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

bool canRunClockAhead() { return QFile::exists(kFakeTimeLibrary); }

// Only names the folder; whoever writes into it creates it first.
QString testOutputFolder() { return QString(MERIDALE_E2E_OUTPUT_DIR) + "/" + currentTestName(); }

Device::Device() {
  for (const char* sub :
       {"/.config", "/.local/share", "/.local/state", "/.cache", "/Documents", "/.runtime"})
    QDir().mkpath(home() + sub);
  // The XDG rules want the runtime folder open to its owner alone.
  QFile::setPermissions(home() + "/.runtime",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString Device::dataFolder() const { return home() + "/.local/share/Meridale"; }

QString Device::preferencesPath() const { return home() + "/.config/Meridale/preferences.json"; }

// Keeps a reference to `device`, which must outlive this object. The socket path depends on the
// device alone, so two processes running on one device would claim the same socket.
AppProcess::AppProcess(const Device& device, Options options, QString name)
    : m_device(device), m_options(std::move(options)), m_name(std::move(name)) {
  m_socketPath = device.home() + "/.runtime/e2e-control";
}

AppProcess::~AppProcess() {
  // A failed journey keeps each process's log beside its screenshots.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test && test->result()->Failed()) {
    QDir().mkpath(testOutputFolder());
    QFile log(testOutputFolder() + "/" + m_name + ".log");
    if (log.open(QIODevice::WriteOnly)) log.write(errors());
  }
  // Killed outright, with no chance to save; a test that needs an orderly exit calls `quit` first.
  if (running()) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

QProcessEnvironment AppProcess::environment() const {
  const DesktopSession& desktop = DesktopSession::current();
  // The session's desktop, not the machine's: its folders, its browser, no desktop's name.
  QProcessEnvironment env = desktop.environment();
  const QString home = m_device.home();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.insert("XDG_STATE_HOME", home + "/.local/state");
  env.insert("XDG_RUNTIME_DIR", home + "/.runtime");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("TZ", m_options.timeZone);
  env.insert("MERIDALE_LOG", "enabled");
  env.insert("MERIDALE_TEST_CONTROL_SOCKET", m_socketPath);
  if (!m_options.cloudFolder.isEmpty())
    env.insert("MERIDALE_TEST_CLOUD_FOLDER", m_options.cloudFolder);
  else
    env.remove("MERIDALE_TEST_CLOUD_FOLDER");
  // The cloud is the test's choice, never the one of the shell the tests run in.
  env.remove("MERIDALE_CLOUD");
  env.remove("MERIDALE_SMTP_URL");
  env.insert("MERIDALE_SENDMAIL", "none");
  // Comes after the defaults, so a test can replace any of them; the clock and language settings
  // below come later still and win over both.
  for (const auto& [name, value] : m_options.environment) env.insert(name, value);
  if (m_options.clockAheadSeconds != 0) {
    env.insert("LD_PRELOAD", kFakeTimeLibrary);
    // A positive number prints without a sign and gets one here: 90 gives "+90", while -90 already
    // reads "-90".
    env.insert("FAKETIME", QString("%1%2")
                               .arg(m_options.clockAheadSeconds > 0 ? "+" : "")
                               .arg(m_options.clockAheadSeconds));
    // Leaves the monotonic clock alone, on which the child's timers run.
    env.insert("DONT_FAKE_MONOTONIC", "1");
  }
  if (!m_options.language.isEmpty()) {
    // "ar_EG" gives LANG "ar_EG.UTF-8" and LANGUAGE "ar". LC_ALL and LC_MESSAGES outrank LANG, so
    // an inherited one would undo the choice.
    env.insert("LANG", m_options.language + ".UTF-8");
    env.insert("LANGUAGE", m_options.language.section('_', 0, 0));
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
  }
  return env;
}

bool AppProcess::start() {
  const QProcessEnvironment env = environment();
  m_process.setProcessEnvironment(env);
  m_process.setProgram(MERIDALE_EXECUTABLE);
  m_process.setArguments(m_options.cloud.isEmpty() ? QStringList()
                                                   : QStringList{"--cloud", m_options.cloud});
  // The log goes to standard output, warnings to standard error: one stream keeps their order.
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  // A killed run leaves its socket file behind, and the wait below takes the file as the sign that
  // the program is up.
  QFile::remove(m_socketPath);
  m_errors.clear();
  m_process.start();
  if (!m_process.waitForStarted(10000)) {
    ADD_FAILURE() << m_name.toStdString() << " did not start";
    return false;
  }
  // Start-up under load takes a few seconds; the socket exists once it is up.
  const bool connected = eventually(
      [&] {
        // Ends the wait early when the child has died; that is why `running()` is asked again
        // after the wait.
        if (!running()) return true;
        if (!QFile::exists(m_socketPath)) return false;
        // Clears a failed earlier attempt, since a new connection can only start from an
        // unconnected socket.
        m_socket.abort();
        m_socket.connectToServer(m_socketPath);
        return m_socket.waitForConnected(500);
      },
      30000);
  if (!connected || !running()) {
    ADD_FAILURE() << m_name.toStdString() << " never answered on its control socket ("
                  << exitDescription().toStdString() << ")\n"
                  << errors().right(4000).toStdString();
    return false;
  }
  return true;
}

void AppProcess::quit() {
  m_socket.abort();
  if (!running()) return;
  m_process.terminate();
  if (!m_process.waitForFinished(10000)) {
    ADD_FAILURE() << m_name.toStdString() << " did not quit on SIGTERM";
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

bool AppProcess::openLink(const QString& link) {
  QProcessEnvironment env = environment();
  // The launch that hands over must not start a control server of its own.
  env.remove("MERIDALE_TEST_CONTROL_SOCKET");
  QProcess opener;
  opener.setProcessEnvironment(env);
  opener.setProcessChannelMode(QProcess::MergedChannels);
  const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
  if (!xdgOpen.isEmpty()) {
    // The entry as the install puts it, with the program of this build.
    const QString applications = m_device.home() + "/.local/share/applications";
    QDir().mkpath(applications);
    QFile entry(applications + "/meridale-journey.desktop");
    if (!entry.open(QIODevice::WriteOnly)) {
      ADD_FAILURE() << "cannot write " << entry.fileName().toStdString();
      return false;
    }
    // Only %1 is filled in; %u has no digit, so it stays for the desktop to replace with the link.
    entry.write(QString("[Desktop Entry]\nType=Application\nName=Meridale\nExec=%1 %u\n"
                        "MimeType=x-scheme-handler/meridale;\nNoDisplay=true\n")
                    .arg(MERIDALE_EXECUTABLE)
                    .toUtf8());
    // Puts the entry on disk before xdg-mime and xdg-open look for it.
    entry.close();
    QProcess mime;
    mime.setProcessEnvironment(env);
    mime.start("xdg-mime", {"default", "meridale-journey.desktop", "x-scheme-handler/meridale"});
    mime.waitForFinished(10000);
    opener.start(xdgOpen, {link});
  } else {
    opener.start(MERIDALE_EXECUTABLE, {link});
  }
  if (!opener.waitForFinished(30000) || opener.exitCode() != 0) {
    ADD_FAILURE() << "opening the link failed: " << opener.readAll().toStdString();
    return false;
  }
  return true;
}

QString AppProcess::exitDescription() const {
  if (m_process.state() != QProcess::NotRunning) return "running";
  if (m_process.exitStatus() == QProcess::CrashExit) return "crash";
  return QString("exit %1").arg(m_process.exitCode());
}

// Reading drains the process's buffer, so the text is gathered in `m_errors` and each call gives
// the whole log since `start`. Merged channels put standard error in here too.
QByteArray AppProcess::errors() {
  m_errors += m_process.readAllStandardOutput();
  return m_errors;
}

// Answers are matched to requests by order alone, so nothing run by the event loop during the wait
// may send another request on this object.
Json AppProcess::request(const Json& request) {
  if (m_socket.state() != QLocalSocket::ConnectedState)
    return {{"ok", false}, {"error", "not connected"}};
  // The newline ends the request; `dump` escapes those inside strings, so a request stays on one
  // line.
  m_socket.write(QByteArray::fromStdString(request.dump()) + '\n');
  m_socket.flush();
  // Our own event loop keeps turning meanwhile: the fake notification server lives in it.
  if (!eventually([&] { return m_socket.canReadLine() || !running(); }, 30000) ||
      !m_socket.canReadLine())
    return {{"ok", false}, {"error", "no answer (" + exitDescription().toStdString() + ")"}};
  // With exceptions off, a line that is not JSON gives a discarded value instead of throwing.
  return Json::parse(m_socket.readLine().toStdString(), nullptr, false);
}

Json AppProcess::expectOk(const Json& req) {
  Json answer = request(req);
  EXPECT_TRUE(answer.value("ok", false)) << req.dump() << " -> " << answer.dump();
  return answer;
}

Json AppProcess::find(Json query) {
  query["cmd"] = "find";
  return request(query).value("widgets", Json::array());
}

Json AppProcess::waitFor(Json query, int timeoutMs) {
  // With "index" 2 the wait goes on until three widgets match, then gives the third.
  const std::size_t index = query.value("index", 0);
  Json found;
  eventually(
      [&] {
        const Json widgets = find(query);
        if (widgets.size() > index) found = widgets[index];
        return !found.is_null();
      },
      timeoutMs);
  return found;
}

bool AppProcess::click(Json query, int timeoutMs) {
  if (waitFor(query, timeoutMs).is_null()) {
    ADD_FAILURE() << "never shown: " << query.dump() << " (at " << location().toStdString() << ")";
    return false;
  }
  // The query is sent afresh, "index" included, so the program looks the widget up again; one that
  // vanished since the wait makes `expectOk` fail.
  query["cmd"] = "click";
  return expectOk(query).value("ok", false);
}

std::string AppProcess::describeScreen() {
  std::string lines;
  for (const Json& widget : request({{"cmd", "tree"}}).value("widgets", Json::array())) {
    // Each widget must carry "rect": reading a missing key from a const object is undefined.
    const Json& r = widget["rect"];
    lines += widget.value("class", "") + " '" + widget.value("name", "") + "' \"" +
             widget.value("text", "") + "\" " + r.dump() +
             (widget.value("enabled", true) ? "" : " disabled") + "\n";
  }
  return lines;
}

// Each round taps if the widget is there, then gives `done` 1.5 s, so 15 s allows about ten taps.
// The tap comes before the first look at `done`, and a slow effect brings another tap, so the
// widget must bear being tapped more than once. A refused tap is simply tried again.
bool AppProcess::tapUntil(const Json& query, const std::function<bool()>& done, int timeoutMs) {
  Json tap = query;
  tap["cmd"] = "click";
  const bool reached = eventually(
      [&] {
        if (!find(query).empty()) request(tap);
        return eventually(done, 1500);
      },
      timeoutMs);
  EXPECT_TRUE(reached) << "tapping " << query.dump() << " never got there; at "
                       << location().toStdString() << "\n"
                       << describeScreen();
  return reached;
}

bool AppProcess::tapTo(const Json& query, const QString& target, int timeoutMs) {
  return tapUntil(
      query, [&] { return location() == target; }, timeoutMs);
}

Json AppProcess::state() { return request({{"cmd", "state"}}); }

QString AppProcess::location() {
  // Empty when no answer came, since the error answer has no "location".
  return QString::fromStdString(state().value("location", std::string()));
}

bool AppProcess::reaches(const QString& location, int timeoutMs) {
  const bool reached = eventually([&] { return this->location() == location; }, timeoutMs);
  EXPECT_TRUE(reached) << "never reached " << location.toStdString() << "; at "
                       << this->location().toStdString();
  return reached;
}

// Each call uses up a number, padded to two digits: the third shot of "app" at step "login" ends
// in "03-app-login.png".
QString AppProcess::shotPath(const QString& step) {
  const QString folder = testOutputFolder();
  QDir().mkpath(folder);
  return QString("%1/%2-%3-%4.png")
      .arg(folder)
      .arg(++shotCounter(), 2, 10, QChar('0'))
      .arg(m_name, step);
}

// The answer is not looked at, so a picture that could not be taken does not fail the test.
void AppProcess::snapshot(const QString& step) {
  request({{"cmd", "screenshot"}, {"path", shotPath(step).toStdString()}});
}

void AppProcess::snapshotScreen(const QString& step) {
  request({{"cmd", "screen"}, {"path", shotPath(step).toStdString()}});
}

}  // namespace meridale::e2e
