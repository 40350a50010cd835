// Launch to first paint of the program on a prepared data folder (signed in, not a first run,
// 100 cached entities and their account): 20 launches offscreen and 20 under Xvfb, with the
// median and 95th percentile, and the median time of each start-up step the program reports.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "packages/core/core.h"
#include "packages/core/entity.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/auth/embedded_auth.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace meridale;

constexpr int kLaunches = 20;
constexpr int kEntities = 100;

// Built outside the coroutine: g++ 12 miscompiles braced JSON initialisers in coroutines.
std::vector<Entity> makeEntities(const std::string& uid) {
  std::vector<Entity> items;
  for (int i = 0; i < kEntities; ++i) {
    items.push_back(Entity::fromJson(
        Json{{"id", "entity" + std::to_string(i)},
             {"owner", uid},
             {"roles", {{uid, "owner"}}},
             {"name", "Person " + std::to_string(i)},
             {"userLocation", {{"type", "timezone"}, {"timezone", "Europe/Paris"}}}}));
  }
  return items;
}

QString accountOf(const std::string& uid) {
  Json ids = Json::array();
  for (int i = 0; i < kEntities; ++i) ids.push_back("entity" + std::to_string(i));
  return QString::fromStdString(Json{{"id", uid}, {"entityIds", ids}}.dump());
}

struct Launch {
  double wallMs = 0;
  Json report;
};

// The prepared home folder, shared by both benchmarks.
class Fixture {
 public:
  static Fixture& get() {
    static Fixture fixture;
    return fixture;
  }

  QString program;
  QProcessEnvironment environment;
  QString error;

  // Starts the program and waits for its first-paint report.
  Launch launch(const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {"--report-first-paint"});
    // The report is the line that starts with its key; anything else printed is skipped.
    QByteArray out;
    const auto reportLine = [&] {
      const auto at = out.indexOf("{\"firstPaintMs\"");
      return at >= 0 && out.indexOf('\n', at) > at ? out.mid(at, out.indexOf('\n', at) - at)
                                                   : QByteArray();
    };
    while (reportLine().isEmpty() && process.waitForReadyRead(10000))
      out += process.readAllStandardOutput();
    Launch launch{clock.nsecsElapsed() / 1e6, Json()};
    process.waitForFinished(10000);
    launch.report = Json::parse(reportLine().toStdString(), nullptr, false);
    return launch;
  }

 private:
  Fixture() {
    static int argc = 1;
    static char name[] = "cold_start_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName("Meridale");
    program = qEnvironmentVariable("MERIDALE_BINARY",
                                   QCoreApplication::applicationDirPath() + "/../host/meridale");

    const QString root = m_home.path();
    environment = QProcessEnvironment::systemEnvironment();
    const auto point = [&](const char* name, const QString& sub) {
      QDir().mkpath(root + sub);
      qputenv(name, (root + sub).toLocal8Bit());
      environment.insert(name, root + sub);
    };
    point("HOME", "");
    point("XDG_CONFIG_HOME", "/.config");
    point("XDG_DATA_HOME", "/.local/share");
    point("XDG_CACHE_HOME", "/.cache");
    point("XDG_RUNTIME_DIR", "/.runtime");
    QFile::setPermissions(root + "/.runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(root + "/Documents");
    QFile dirs(root + "/.config/user-dirs.dirs");
    if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    dirs.close();

    // The first run writes its flag and creates the boxes.
    QProcessEnvironment offscreen = environment;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    if (launch(offscreen).report.is_discarded()) {
      error = "first launch of " + program + " gave no report";
      return;
    }
    QCoro::waitFor(prepareSignedInCache());
  }

  QCoro::Task<> prepareSignedInCache() {
    Core::initialize();
    EmbeddedAuth auth({});
    const AuthUser user = co_await auth.signInAnonymously();
    VellStorage* storage = co_await VellStorage::init(std::make_unique<SharedPreferencesBackend>());
    auto* entities = co_await storage->jsonContainer<Entity>(
        "entities", &Entity::fromJson,
        [](const Entity& entity) { return QString::fromStdString(entity.id()); },
        [](const Entity& entity) { return entity.toJson(); });
    std::vector<Entity> items = makeEntities(user.uid);
    const QString account = accountOf(user.uid);
    co_await entities->addAll(std::move(items));
    co_await storage->setString("account", account);
    co_await storage->setString("last_uid", QString::fromStdString(user.uid));
    VellStorage::close();
  }

  QTemporaryDir m_home;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void runLaunches(benchmark::State& state, const QProcessEnvironment& env, const char* label) {
  Fixture& fixture = Fixture::get();
  if (!fixture.error.isEmpty()) {
    state.SkipWithError(fixture.error.toStdString().c_str());
    return;
  }
  std::vector<double> wall, inProcess;
  std::map<std::string, std::vector<double>> steps;
  std::vector<std::string> order;
  for (auto _ : state) {
    const Launch launch = fixture.launch(env);
    if (launch.report.is_discarded() || launch.report.value("location", "") != "/home") {
      state.SkipWithError("the program did not report a first paint of /home");
      return;
    }
    state.SetIterationTime(launch.wallMs / 1000);
    wall.push_back(launch.wallMs);
    inProcess.push_back(launch.report["firstPaintMs"].get<double>());
    for (const Json& step : launch.report["steps"]) {
      const std::string name = step["step"].get<std::string>();
      if (!steps.contains(name)) order.push_back(name);
      steps[name].push_back(step["tookMs"].get<double>());
    }
  }
  state.counters["median_ms"] = percentile(wall, 0.5);
  state.counters["p95_ms"] = percentile(wall, 0.95);
  state.counters["in_process_median_ms"] = percentile(inProcess, 0.5);
  std::printf("%s: median time of each start-up step, ms\n", label);
  for (const std::string& name : order)
    if (const double ms = percentile(steps[name], 0.5); ms >= 0.05)
      std::printf("  %-14s %7.2f\n", name.c_str(), ms);
}

void BM_ColdStartOffscreen(benchmark::State& state) {
  QProcessEnvironment env = Fixture::get().environment;
  env.insert("QT_QPA_PLATFORM", "offscreen");
  runLaunches(state, env, "offscreen");
}
BENCHMARK(BM_ColdStartOffscreen)
    ->Iterations(kLaunches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartXvfb(benchmark::State& state) {
  QProcess xvfb;
  xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  QByteArray display;
  while (!display.contains('\n') && xvfb.waitForReadyRead(5000))
    display += xvfb.readAllStandardOutput();
  if (display.trimmed().isEmpty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  QProcessEnvironment env = Fixture::get().environment;
  env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  runLaunches(state, env, "Xvfb");
  xvfb.terminate();
  xvfb.waitForFinished(3000);
}
BENCHMARK(BM_ColdStartXvfb)->Iterations(kLaunches)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
