// Bad input and faults: damaged files and a cloud that refuses writes. The app starts, says
// what is wrong where it has to, never crashes, and keeps every byte the user had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// The contents of every corrupt copy kept beside `path`.
QList<QByteArray> keptCopies(const QString& path) {
  const QFileInfo info(path);
  QList<QByteArray> copies;
  for (const QString& name :
       QDir(info.absolutePath()).entryList({info.fileName() + ".corrupt-*"}, QDir::Files))
    copies << readAll(info.absolutePath() + "/" + name);
  return copies;
}

// Still running a while after start-up, on a page or the failure screen.
void expectStartedAndAlive(AppProcess& app) {
  const auto settled = [&] {
    const Json state = app.state();
    return !app.running() || !state.value("location", std::string()).empty() ||
           !state.value("failure", std::string()).empty();
  };
  ASSERT_TRUE(eventually(settled, 20000) && app.running())
      << app.exitDescription().toStdString() << "\n"
      << app.errors().right(3000).toStdString();
  QTest::qWait(1500);
  EXPECT_TRUE(app.running()) << app.exitDescription().toStdString();
}

// A file nobody may write, even the superuser the CI runs as: owner-read-only, and immutable
// where chattr is allowed. Lifted again when it goes.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(QString path) : m_path(std::move(path)) {
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (::geteuid() == 0) m_immutable = QProcess::execute("chattr", {"+i", m_path}) == 0;
  }
  ~ReadOnlyFile() {
    if (m_immutable) QProcess::execute("chattr", {"-i", m_path});
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
  }
  // Whether a write is refused here; false when nothing could stop it.
  bool holds() const { return ::geteuid() != 0 || m_immutable; }

 private:
  QString m_path;
  bool m_immutable = false;
};

TEST(FaultJourney, DamagedFilesAreSetAsideAndTheAppStarts) {
  Device device;
  const QString box = device.boxFolder() + "/general.box";
  const QByteArray garbageBox("\x7f\x01not a box at all\xff\xfe", 20);
  const QByteArray garbagePreferences("{\"flutter.\": [unterminated");
  write(box, garbageBox);
  write(device.preferencesPath(), garbagePreferences);

  AppProcess app(device);
  ASSERT_TRUE(app.start());
  expectStartedAndAlive(app);
  app.snapshot("after-damaged-files");
  // A fresh start with nothing readable: the welcome page, not the failure screen.
  EXPECT_EQ(app.location(), "/welcome");
  EXPECT_EQ(app.state().value("failure", std::string()), "");
  EXPECT_TRUE(keptCopies(box).contains(garbageBox));
  EXPECT_TRUE(keptCopies(device.preferencesPath()).contains(garbagePreferences));
  app.quit();
}

TEST(FaultJourney, AReadOnlyCloudDatabaseIsReportedAndLeftAsItWas) {
  Device device;
  const QString database = device.dataFolder() + "/cloud/documents.sqlite";
  {
    // A first launch makes the database and its files.
    AppProcess first(device);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.reaches("/welcome"));
    first.quit();
  }
  ASSERT_TRUE(QFile::exists(database));
  const QByteArray before = QCryptographicHash::hash(readAll(database), QCryptographicHash::Sha256);
  ReadOnlyFile readOnly(database);
  if (!readOnly.holds()) GTEST_SKIP() << "nothing stops the superuser writing here (no chattr)";

  AppProcess app(device);
  ASSERT_TRUE(app.start());
  expectStartedAndAlive(app);
  app.snapshot("read-only-cloud");
  const Json state = app.state();
  const std::string failure = state.value("failure", std::string());
  // Either it says so on the failure screen, or it runs on and shows the welcome page.
  if (!failure.empty()) {
    EXPECT_NE(failure.find("readonly"), std::string::npos) << failure;
    EXPECT_FALSE(app.find({{"class", "meridale::StartupFailureApp"}}).empty());
  } else {
    EXPECT_EQ(app.location(), "/welcome") << app.describeScreen();
  }
  app.quit();
  EXPECT_EQ(QCryptographicHash::hash(readAll(database), QCryptographicHash::Sha256), before);
}

}  // namespace
}  // namespace meridale::e2e
