/*
 * Drives a real headless Chromium over its DevTools socket. The constructor starts the process,
 * reads the port it chose, looks up the page's socket address over HTTP and connects. Page actions
 * are then JSON commands sent by call(), which waits until received() has filed the answer under
 * the command's id. Messages without an id are events: received() counts page loads and collects
 * content policy refusals from them. A null socket marks a browser that never came up, and every
 * command then returns empty.
 */
#include "tests/e2e/headless_browser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QWebSocket>

#include "tests/e2e/app_process.h"

namespace meridale::e2e {

namespace {

using Json = nlohmann::json;

constexpr int kStartMs = 30000;
constexpr int kCallMs = 15000;
constexpr int kLoadMs = 20000;

QString browserProgram() { return QStandardPaths::findExecutable("chromium-headless-shell"); }

// A JavaScript string literal of `text`.
QString jsString(const QString& text) {
  // JSON quoting and escaping also serve in JavaScript: a[name="q"] becomes "a[name=\"q\"]",
  // quotes included.
  return QString::fromStdString(Json(text.toStdString()).dump());
}

// The page target's DevTools socket of the browser listening on `port`, or empty.
QString pageSocketUrl(quint16 port) {
  QNetworkAccessManager network;
  QNetworkReply* reply =
      network.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/json/list").arg(port))));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  // Parsing without exceptions turns an empty or broken body into a discarded value, which is no
  // array, so a failed request ends as an empty address.
  const Json targets = Json::parse(reply->readAll().toStdString(), nullptr, false);
  if (!targets.is_array()) return {};
  for (const Json& target : targets)
    if (target.value("type", "") == "page")
      return QString::fromStdString(target.value("webSocketDebuggerUrl", ""));
  return {};
}

}  // namespace

std::optional<QString> HeadlessBrowser::unavailableReason() {
  if (browserProgram().isEmpty())
    return QString("chromium-headless-shell is not installed (scripts/setup installs it)");
  return std::nullopt;
}

HeadlessBrowser::HeadlessBrowser() {
  if (unavailableReason()) {
    ADD_FAILURE() << unavailableReason()->toStdString();
    return;
  }
  // Port 0 lets the browser pick a free port, so parallel runs do not collide.
  QStringList arguments{"--no-first-run", "--disable-gpu", "--user-data-dir=" + m_profile.path(),
                        "--remote-debugging-port=0"};
  // Chromium's sandbox refuses to run as root, as CI containers do.
  if (::geteuid() == 0) arguments << "--no-sandbox";
  arguments << "about:blank";
  m_process.setProgram(browserProgram());
  m_process.setArguments(arguments);
  m_process.setProcessChannelMode(QProcess::MergedChannels);
  // Debian's command is a shell script that does not exec the browser: the browser and its
  // helpers get a process group of their own, so the end stops them all and not the script alone.
  m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
  m_process.start();
  // The browser writes the port it listens on into the profile once it is up.
  quint16 port = 0;
  eventually(
      [&] {
        QFile file(m_profile.path() + "/DevToolsActivePort");
        // A missing, empty or unreadable number leaves the port at 0, so the wait goes on until
        // the file is filled or the process has ended.
        if (file.open(QIODevice::ReadOnly)) port = file.readLine().trimmed().toUShort();
        return port != 0 || m_process.state() == QProcess::NotRunning;
      },
      kStartMs);
  const QString url = port ? pageSocketUrl(port) : QString();
  if (url.isEmpty()) {
    ADD_FAILURE() << "the browser did not come up: " << m_process.readAll().toStdString();
    return;
  }
  m_socket = std::make_unique<QWebSocket>();
  QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived,
                   [this](const QString& message) { received(message); });
  m_socket->open(QUrl(url));
  if (!eventually([&] { return m_socket->state() == QAbstractSocket::ConnectedState; }, kStartMs)) {
    ADD_FAILURE() << "no DevTools connection to " << url.toStdString();
    // Dropping the socket makes ready() false and call() return at once.
    m_socket.reset();
    return;
  }
  // Events arrive only from enabled domains: without Page no load would be counted, without Log
  // and Runtime no refusal would be seen.
  call("Page.enable");
  call("Log.enable");
  call("Runtime.enable");
}

HeadlessBrowser::~HeadlessBrowser() {
  m_socket.reset();
  if (m_process.state() == QProcess::NotRunning) return;
  // The child made itself a group leader, so its pid is also the group's id. It is read before the
  // waits because processId() is 0 once the script has ended, and kill() on group 0 would hit the
  // test's own group.
  const pid_t group = pid_t(m_process.processId());
  ::kill(-group, SIGTERM);
  if (!m_process.waitForFinished(5000)) ::kill(-group, SIGKILL);
  m_process.waitForFinished(5000);
  // A browser that outlives the script ends with it.
  if (!eventually([&] { return ::kill(-group, 0) != 0; }, 5000)) ::kill(-group, SIGKILL);
}

bool HeadlessBrowser::ready() const { return m_socket != nullptr; }

void HeadlessBrowser::received(const QString& message) {
  const Json json = Json::parse(message.toStdString(), nullptr, false);
  if (!json.is_object()) return;
  if (json.contains("id")) {
    // An answer that comes after call() gave up stays here unread; ids are not reused, so no later
    // command can take it for its own.
    m_answers[json["id"].get<int>()] = json;
    return;
  }
  const std::string method = json.value("method", "");
  if (method == "Page.loadEventFired") ++m_loads;
  // Refusals under the content policy come as log entries or console errors.
  QString text;
  if (method == "Log.entryAdded") text = QString::fromStdString(json["params"]["entry"]["text"]);
  if (method == "Runtime.exceptionThrown")
    text = QString::fromStdString(json["params"]["exceptionDetails"].value("text", ""));
  if (text.contains("Content Security Policy")) m_violations << text;
}

std::optional<Json> HeadlessBrowser::call(const std::string& method, Json params) {
  if (!m_socket) return std::nullopt;
  const int id = m_nextId++;
  // The default argument is a null value, sent as an empty object.
  Json command = {
      {"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : params}};
  m_socket->sendTextMessage(QString::fromStdString(command.dump()));
  if (!eventually([&] { return m_answers.count(id) > 0; }, kCallMs)) {
    ADD_FAILURE() << "the browser did not answer " << method;
    return std::nullopt;
  }
  Json answer = std::move(m_answers[id]);
  m_answers.erase(id);
  if (answer.contains("error")) {
    ADD_FAILURE() << method << " failed: " << answer["error"].dump();
    return std::nullopt;
  }
  return answer["result"];
}

// Empty when the call failed or the script threw; a null value when the script gave undefined.
std::optional<Json> HeadlessBrowser::evaluate(const QString& expression) {
  const auto result =
      call("Runtime.evaluate", {{"expression", expression.toStdString()}, {"returnByValue", true}});
  if (!result || result->contains("exceptionDetails")) return std::nullopt;
  return (*result)["result"].value("value", Json());
}

bool HeadlessBrowser::awaitLoad(int loadsBefore) {
  return eventually([&] { return m_loads > loadsBefore; }, kLoadMs);
}

bool HeadlessBrowser::open(const QString& url) {
  // The count is taken before the command because the page may load while call() still waits: with
  // 1 before and 2 after, awaitLoad() returns at once.
  const int before = m_loads;
  return call("Page.navigate", {{"url", url.toStdString()}}) && awaitLoad(before);
}

bool HeadlessBrowser::fill(const QString& selector, const QString& value) {
  // One arg() call fills both places in a single pass, so a value that itself holds "%1" stays as
  // it is. Assigning the value fires no input or change event in the page.
  const auto done =
      evaluate(QString("(() => { const field = document.querySelector(%1);"
                       " if (!field) return false; field.value = %2; return true; })()")
                   .arg(jsString(selector), jsString(value)));
  return done && done->is_boolean() && done->get<bool>();
}

bool HeadlessBrowser::clickAndWait(const QString& selector) {
  const int before = m_loads;
  const auto done =
      evaluate(QString("(() => { const target = document.querySelector(%1);"
                       " if (!target) return false; target.click(); return true; })()")
                   .arg(jsString(selector)));
  // A click that loads no new page waits out kLoadMs and returns false.
  return done && done->is_boolean() && done->get<bool>() && awaitLoad(before);
}

QString HeadlessBrowser::text() {
  // An empty page and a failed evaluation both give an empty string.
  const auto value = evaluate("document.body ? document.body.innerText : ''");
  return value && value->is_string() ? QString::fromStdString(value->get<std::string>())
                                     : QString();
}

}  // namespace meridale::e2e
