#pragma once

// A private home folder prepared for launching the real program: not a first run, signed in
// as a guest, with `count` cached entities and their account, so a launch opens the home page
// with that many cards; the home page's tutorial signs are already seen, as for a returning
// user. Also a private Xvfb to launch it on.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/pages/home/home_sign_posts.h"
#include "app/services/onboarding/onboarding_info.h"
#include "app/services/onboarding/onboarding_manager.h"
#include "packages/core/core.h"
#include "packages/core/entity.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/auth/embedded_auth.h"
#include "platform/document_store/embedded_document_store.h"

namespace meridale::prepared_home {

using Json = nlohmann::ordered_json;

// Built outside the coroutine: g++ 12 miscompiles braced JSON initialisers in coroutines.
inline std::vector<Entity> makeEntities(const std::string& uid, int count) {
  std::vector<Entity> items;
  for (int i = 0; i < count; ++i) {
    items.push_back(Entity::fromJson(
        Json{{"id", "entity" + std::to_string(i)},
             {"owner", uid},
             {"roles", {{uid, "owner"}}},
             {"users", {uid}},
             {"name", "Person " + std::to_string(i)},
             {"userLocation", {{"type", "timezone"}, {"timezone", "Europe/Paris"}}}}));
  }
  return items;
}

// The user's own entity: its id is the uid.
inline Entity userEntity(const std::string& uid) {
  return Entity::fromJson(
      Json{{"id", uid},
           {"owner", uid},
           {"roles", {{uid, "owner"}}},
           {"users", {uid}},
           {"name", "Me"},
           {"userLocation", {{"type", "timezone"}, {"timezone", "Europe/London"}}}});
}

inline QString accountOf(const std::string& uid, int count) {
  Json ids = Json::array();
  for (int i = 0; i < count; ++i) ids.push_back("entity" + std::to_string(i));
  return QString::fromStdString(Json{{"id", uid}, {"entityIds", ids}}.dump());
}

// The onboarding record of a user who has seen the home page's signs: a sign on screen bobs
// for as long as it shows, which an idle returning user's home never does.
inline Json seenHomeSigns() {
  return OnboardingInfo(QStringList{home_signs::kAddNew, home_signs::kSlider}).toJson();
}

struct Launch {
  double wallMs = 0;
  // When the process was started, in ns of the monotonic clock the program's report uses.
  std::int64_t startedNs = 0;
  Json report;
};

/// Starts `program` with --report-first-paint and waits for its report (it quits then).
inline Launch launchProgram(const QString& program, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  const auto started = std::chrono::steady_clock::now();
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
  Launch launch{
      clock.nsecsElapsed() / 1e6,
      std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count(),
      Json()};
  process.waitForFinished(10000);
  launch.report = Json::parse(reportLine().toStdString(), nullptr, false);
  return launch;
}

class PreparedHome {
 public:
  /// Makes the application object (once per program), the home folder, runs the first launch
  /// offscreen and caches `count` entities; `error` says what failed.
  PreparedHome(int count, const char* programName) : m_count(count) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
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

  QString program;
  QProcessEnvironment environment;
  QString error;

  /// Starts the program with --report-first-paint and waits for its report (it quits then).
  Launch launch(const QProcessEnvironment& env) { return launchProgram(program, env); }

 private:
  // The same account in the cache and in the embedded cloud, so that the cloud's answer after
  // the first paint keeps the home page.
  QCoro::Task<> prepareSignedInCache() {
    Core::initialize();
    EmbeddedAuth auth({});
    const AuthUser user = co_await auth.signInAnonymously();
    std::vector<Entity> items = makeEntities(user.uid, m_count);
    const Entity own = userEntity(user.uid);
    const QString account = accountOf(user.uid, m_count);
    {
      // The program's own paths, so its first launch reads the cache a later one would.
      const QString cloudFolder =
          QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/cloud";
      EmbeddedDocumentStore cloud(
          {.databasePath = cloudFolder + "/documents.sqlite",
           .currentUid = [uid = user.uid] { return std::optional<std::string>(uid); },
           .clientDatabasePath = cloudFolder + "/documents.sqlite-client"});
      for (const Entity& entity : items) {
        QCoro::Task<void> writing = cloud.set("entities", entity.id(), entity.toJson());
        co_await std::move(writing);
      }
      QCoro::Task<void> writingOwn = cloud.set("entities", user.uid, own.toJson());
      co_await std::move(writingOwn);
      const Json accountJson = Json::parse(account.toStdString());
      QCoro::Task<void> writingAccount = cloud.set("accounts", user.uid, accountJson);
      co_await std::move(writingAccount);
      const Json seenJson = seenHomeSigns();
      QCoro::Task<void> writingSeen = cloud.set(OnboardingManager::kCollection, user.uid, seenJson);
      co_await std::move(writingSeen);
    }
    VellStorage* storage = co_await VellStorage::init(std::make_unique<SharedPreferencesBackend>());
    auto* entities = co_await storage->jsonContainer<Entity>(
        "entities", &Entity::fromJson,
        [](const Entity& entity) { return QString::fromStdString(entity.id()); },
        [](const Entity& entity) { return entity.toJson(); });
    co_await entities->addAll(std::move(items));
    co_await storage->setString("account", account);
    co_await storage->setString("user", QString::fromStdString(own.toJson().dump()));
    co_await storage->setString("last_uid", QString::fromStdString(user.uid));
    VellStorage::close();
  }

  int m_count;
  QTemporaryDir m_home;
};

/// A private X server; `display` is empty when it did not start.
class PrivateXvfb {
 public:
  PrivateXvfb() {
    m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QByteArray number;
    while (!number.contains('\n') && m_xvfb.waitForReadyRead(5000))
      number += m_xvfb.readAllStandardOutput();
    if (!number.trimmed().isEmpty()) display = ":" + QString::fromLatin1(number.trimmed());
  }
  ~PrivateXvfb() {
    m_xvfb.terminate();
    m_xvfb.waitForFinished(3000);
  }
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  QString display;

 private:
  QProcess m_xvfb;
};

/// A private D-Bus session bus, as a desktop session has: without one libdbus would start a
/// bus of its own on each launch under X. `address` is empty when it did not start.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QByteArray line;
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
      line += m_daemon.readAllStandardOutput();
    address = QString::fromLatin1(line.trimmed());
  }
  ~PrivateSessionBus() {
    m_daemon.terminate();
    m_daemon.waitForFinished(3000);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  /// Points `env` at this bus.
  void serve(QProcessEnvironment& env) const {
    if (!address.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", address);
  }

  QString address;

 private:
  QProcess m_daemon;
};

/// `env` with Qt on `xvfb`'s display and `bus` as its session bus.
inline QProcessEnvironment onDesktop(QProcessEnvironment env, const PrivateXvfb& xvfb,
                                     const PrivateSessionBus& bus) {
  env.insert("DISPLAY", xvfb.display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  bus.serve(env);
  return env;
}

}  // namespace meridale::prepared_home
