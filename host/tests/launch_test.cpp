// Runs the real program: two launches in a temporary home, the desktop entry and the install.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPluginLoader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/utils/plugin_sound_engine.h"
#include "meridale_config.h"
#include "tests/support/missing_tool.h"
#include "tests/support/test_time_scale.h"

namespace meridale {
namespace {

// Every wait here is on the real program starting or handing over, so it scales with the build.
constexpr int scaled(int ms) { return ms * test::kTimeScale; }
// A copy starts up in full before it listens or hands over, which may take a while on a loaded
// machine.
constexpr int kStartUpMs = scaled(20000);

// A fresh home with its XDG folders, so the launches share nothing with the user's session.
class TemporaryHome {
 public:
  TemporaryHome() {
    for (const char* sub : {"/.config", "/.local/share", "/.cache", "/Documents", "/.runtime"})
      QDir().mkpath(m_dir.path() + sub);
    QFile::setPermissions(m_dir.path() + "/.runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.path();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", home + "/.runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    return env;
  }

  QString socketPath() const {
    return m_dir.path() + "/.runtime/" + QStringLiteral(MERIDALE_APP_ID) + ".socket";
  }
  QString path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
};

class Launch {
 public:
  explicit Launch(const TemporaryHome& home, const QStringList& arguments = {})
      : Launch(home.environment(), arguments) {}
  explicit Launch(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(MERIDALE_EXECUTABLE);
    m_process.setArguments(arguments);
    m_process.start();
  }
  ~Launch() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  QProcess& process() { return m_process; }
  bool running() const { return m_process.state() == QProcess::Running; }
  bool finished(int timeoutMs = kStartUpMs) {
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
  }
  QByteArray output() {
    m_output += m_process.readAllStandardOutput();
    return m_output;
  }

 private:
  QProcess m_process;
  QByteArray m_output;
};

// The first copy listens once its socket answers.
bool listening(const TemporaryHome& home) {
  return QTest::qWaitFor([&] { return QFile::exists(home.socketPath()); }, kStartUpMs);
}

// A socket file a killed copy left behind refuses connections; one that accepts has a listener.
bool answers(const TemporaryHome& home) {
  return QTest::qWaitFor(
      [&] {
        QLocalSocket probe;
        probe.connectToServer(home.socketPath());
        return probe.waitForConnected(100);
      },
      kStartUpMs);
}

TEST(LaunchTest, ASecondLaunchRevealsTheFirstAndExits) {
  TemporaryHome home;
  QProcessEnvironment env = home.environment();
  env.insert("MERIDALE_LOG", "enabled");
  Launch first(env);
  ASSERT_TRUE(listening(home));
  first.output();

  Launch second(home);
  ASSERT_TRUE(second.finished());
  EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.process().exitCode(), 0);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return first.output().contains("revealWindow\n"); }, scaled(5000)));
  EXPECT_TRUE(first.running());
}

// The libraries only the plugins bring (audio, SMTP, cryptography) stay out of a start, also
// with the certificate variables naming the system's store, as many systems set them.
TEST(LaunchTest, AStartMapsNoLibraryOnlyAPluginBrings) {
  TemporaryHome home;
  QProcessEnvironment env = home.environment();
  env.insert("SSL_CERT_FILE", MERIDALE_OPENSSL_CERT_FILE);
  env.insert("SSL_CERT_DIR", MERIDALE_OPENSSL_CERT_DIR);
  Launch app(env);
  ASSERT_TRUE(listening(home));
  // Past the first paint and the work queued after it.
  QTest::qWait(scaled(2000));
  QFile maps(QString("/proc/%1/maps").arg(app.process().processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  ASSERT_TRUE(mapped.contains("libmeridale_app.so"));
  for (const char* library : {"/libcrypto.so", "/libssl.so", "/libcurl", "/libQt6Multimedia"})
    EXPECT_FALSE(mapped.contains(library)) << library;
}

// A desktop program prints nothing unless its log is switched on.
TEST(LaunchTest, WithoutTheLogNothingIsPrinted) {
  TemporaryHome home;
  Launch first(home);
  ASSERT_TRUE(listening(home));
  Launch second(home);
  ASSERT_TRUE(second.finished());
  // The reveal's moment on the first copy has passed once the window was asked to show.
  QTest::qWait(scaled(1000));
  EXPECT_EQ(first.output(), QByteArray());
  EXPECT_EQ(second.output(), QByteArray());
}

TEST(LaunchTest, AKilledCopyBlocksNothing) {
  TemporaryHome home;
  {
    Launch killed(home);
    ASSERT_TRUE(listening(home));
    ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
    ASSERT_TRUE(killed.finished());
  }
  ASSERT_TRUE(QFile::exists(home.socketPath()));
  Launch next(home);
  // It takes over the socket and keeps running; a third launch then hands over to it.
  ASSERT_TRUE(answers(home));
  EXPECT_TRUE(next.running());
  Launch third(home);
  ASSERT_TRUE(third.finished());
  EXPECT_EQ(third.process().exitCode(), 0);
  EXPECT_TRUE(next.running());
}

// A session's logout or `kill` ends the app as its Quit does: the event loop ends, so the socket
// is closed (and its file removed) and the quit is logged.
TEST(LaunchTest, ATerminationSignalQuitsCleanly) {
  TemporaryHome home;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    QProcessEnvironment env = home.environment();
    env.insert("MERIDALE_LOG", "enabled");
    Launch app(env);
    ASSERT_TRUE(listening(home));
    ::kill(static_cast<pid_t>(app.process().processId()), signal);
    ASSERT_TRUE(app.finished());
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(app.output().contains("Quitting on a termination signal"));
    EXPECT_FALSE(QFile::exists(home.socketPath()));
  }
}

// Help and the version answer at once, before the single-instance hand-over: the running copy
// hears nothing of them.
TEST(LaunchTest, HelpAndVersionAnswerAndExit) {
  TemporaryHome home;
  QProcessEnvironment env = home.environment();
  env.insert("MERIDALE_LOG", "enabled");
  Launch first(env);
  ASSERT_TRUE(listening(home));
  first.output();
  struct Case {
    QStringList arguments;
    int exitCode;
    QByteArray output;
  };
  const Case cases[] = {
      {{"--help"}, 0, "--cloud <address>"},
      {{"-h", "-platform", "offscreen"}, 0, "Usage: "},
      {{"--version"}, 0, "Meridale " MERIDALE_VERSION "\n"},
      {{"--cloud"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    Launch asked(home, c.arguments);
    ASSERT_TRUE(asked.finished());
    EXPECT_EQ(asked.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(asked.process().exitCode(), c.exitCode);
    EXPECT_TRUE(asked.output().contains(c.output)) << asked.output().toStdString();
  }
  QTest::qWait(scaled(500));
  EXPECT_FALSE(first.output().contains("revealWindow"));
  EXPECT_TRUE(first.running());
}

TEST(LaunchTest, TwoLaunchesAtOnceEndWithOne) {
  TemporaryHome home;
  Launch a(home);
  Launch b(home);
  ASSERT_TRUE(a.process().waitForStarted() && b.process().waitForStarted());
  // One of them hands over and exits 0; the other stays.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !a.running() || !b.running(); }, kStartUpMs));
  QTest::qWait(scaled(300));
  EXPECT_FALSE(a.running() && b.running());
  EXPECT_TRUE(a.running() || b.running());
  Launch& gone = a.running() ? b : a;
  EXPECT_EQ(gone.process().exitCode(), 0);
}

TEST(DesktopEntryTest, Validates) {
  const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
  if (validator.isEmpty()) MERIDALE_SKIP_WITHOUT_TOOL("desktop-file-validate is not installed");
  QProcess process;
  process.start(validator, {MERIDALE_DESKTOP_FILE});
  ASSERT_TRUE(process.waitForFinished(10000));
  // Validators before desktop-entry format 1.5 (Debian 12 ships one) know neither that
  // version nor its SingleMainWindow key; every other complaint counts.
  QStringList errors;
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
    const bool newerFormat =
        line.contains("\"1.5\" for key \"Version\"") || line.contains("key \"SingleMainWindow\"");
    if (!line.trimmed().isEmpty() && !newerFormat) errors << line;
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST(DesktopEntryTest, OpensMeridaleLinks) {
  QFile file(MERIDALE_DESKTOP_FILE);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray entry = file.readAll();
  EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/meridale;\n"));
  EXPECT_TRUE(entry.contains("\nExec=meridale %u\n"));
}

TEST(InstallTest, InstalledProgramRuns) {
  QTemporaryDir prefix;
  QProcess install;
  install.start("cmake", {"--install", MERIDALE_BINARY_DIR, "--prefix", prefix.path()});
  ASSERT_TRUE(install.waitForFinished(60000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  const QString id = QStringLiteral(MERIDALE_APP_ID);
  for (const QString& file :
       {QString("bin/meridale"), QString("share/applications/%1.desktop").arg(id),
        QString("share/icons/hicolor/scalable/apps/%1.svg").arg(id),
        QString("share/icons/hicolor/48x48/apps/%1.png").arg(id),
        QString("share/icons/hicolor/256x256/apps/%1.png").arg(id)})
    EXPECT_TRUE(QFile::exists(prefix.path() + "/" + file)) << file.toStdString();
  bool libraryFound = false;
  QString pluginFolder;
  for (const QString& folder : QDir(prefix.path()).entryList({"lib*"}, QDir::Dirs)) {
    const QString lib = prefix.path() + "/" + folder;
    libraryFound |= QFile::exists(lib + "/libmeridale_app.so");
    if (QFile::exists(lib + "/meridale/libmeridale_sound.so") &&
        QFile::exists(lib + "/meridale/libmeridale_smtp.so") &&
        QFile::exists(lib + "/meridale/libmeridale_crypto.so"))
      pluginFolder = lib + "/meridale";
  }
  EXPECT_TRUE(libraryFound);
  ASSERT_FALSE(pluginFolder.isEmpty()) << "beside the library, where the app looks for them";
  // The sound plugin loads at the first tick, which a launch does not reach: load it here.
  QPluginLoader sound(pluginFolder + "/libmeridale_sound.so");
  EXPECT_NE(sound.instance(), nullptr) << sound.errorString().toStdString();
  QPluginLoader crypto(pluginFolder + "/libmeridale_crypto.so");
  EXPECT_NE(crypto.instance(), nullptr) << crypto.errorString().toStdString();
  if (QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
    EXPECT_FALSE(test::inContinuousIntegration()) << "update-desktop-database is not installed";
  } else {
    QFile cache(prefix.path() + "/share/applications/mimeinfo.cache");
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly)) << "the install registers the link scheme";
    EXPECT_TRUE(cache.readAll().contains("x-scheme-handler/meridale=" + id.toUtf8()));
  }

  // Runs from the prefix alone: its library through the relative runpath.
  TemporaryHome home;
  QProcess run;
  QProcessEnvironment env = home.environment();
  env.remove("LD_LIBRARY_PATH");
  env.insert("MERIDALE_LOG", "enabled");
  run.setProcessEnvironment(env);
  run.start(prefix.path() + "/bin/meridale", {"--report-first-paint"});
  ASSERT_TRUE(run.waitForFinished(60000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const QByteArray out = run.readAllStandardOutput();
  EXPECT_TRUE(out.contains("\"firstPaintMs\""));
  EXPECT_TRUE(out.contains("Start-up step")) << "the log is on";
  EXPECT_FALSE(out.contains(PluginSoundEngine::kPluginMissing));
}

}  // namespace
}  // namespace meridale
